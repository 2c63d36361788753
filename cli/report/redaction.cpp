#include "cli/report/redaction.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include "cli/base/text.h"
#include "cli/config_file/source.h"
#include "cli/report/public_key.h"

// Minimum length of a secret that is hidden everywhere. A shorter one is only hidden after its name:
// elsewhere it may be an ordinary word.
constexpr std::size_t kShortestSecret = 6;
constexpr std::size_t kKeyDigits = 43;
// Beginning of a hidden string in a configuration.
constexpr std::string_view kHidden = "\"(hidden key ";

static std::string letters_of(std::string_view name) {
  std::string letters;
  for (const char c : name)
    if (c != '-' && c != '_') letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return letters;
}

bool is_sensitive_name(std::string_view name) {
  constexpr std::array<std::string_view, 11> kParts = {"privatekey", "presharedkey", "password",     "passwd",
                                                       "passphrase", "secret",       "token",        "apikey",
                                                       "authkey",    "psk",          "authorization"};
  const std::string letters = letters_of(name);
  return ends_with(letters, "pin") || ends_with(letters, "puk") ||
         std::any_of(kParts.begin(), kParts.end(),
                     [&letters](std::string_view part) { return letters.find(part) != std::string::npos; });
}

static bool is_public_name(std::string_view name) {
  return letters_of(name) == "publickey";
}

// Whether a member of a configuration is a secret: also "wpa_key", but not the number that is the key of a
// GRE tunnel.
static bool is_sensitive_member(const std::string& name, const Json::Value& value) {
  if (is_sensitive_name(name)) return true;
  return ends_with(letters_of(name), "key") && !is_public_name(name) && value.isString() &&
         value.asString().find_first_not_of("0123456789") != std::string::npos;
}

// A value without the quotes, blanks and brackets around it. A line may also end with the brackets of
// enclosing values.
static std::string bare(std::string_view value) {
  constexpr std::string_view kAround = " \t\r\n\"',;{}[]";
  const std::size_t begin = value.find_first_not_of(kAround);
  if (begin == std::string_view::npos) return "";
  return std::string(value.substr(begin, value.find_last_not_of(kAround) - begin + 1));
}

static bool is_base64(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '/';
}

static bool has_key_form(const std::string& text) {
  return text.size() == kKeyDigits + 1 && text.back() == '=' &&
         std::all_of(text.begin(), text.end() - 1, is_base64);
}

// Keeps secrets in the form of a key apart: a configuration may have thousands of them, and one pass finds
// all strings of that form.
void Redaction::learn_secret(const std::string& secret) {
  if (has_key_form(secret)) {
    secret_keys_.insert(secret);
  } else if (secret.size() >= kShortestSecret) {
    secrets_.insert(secret);
  }
}

bool Redaction::is_public(const std::string& key) const {
  return public_keys_.count(key) != 0 && secret_keys_.count(key) == 0;
}

void Redaction::learn_private_key(const std::string& key) {
  const std::string text = bare(key);
  learn_secret(text);
  const auto public_key = public_key_of(text);
  if (!public_key) return;
  private_keys_[text] = *public_key;
  public_keys_.insert(*public_key);
}

// Learns the secrets in a value. Everything in a secret object or list is secret, too.
void Redaction::learn_value(const Json::Value& value, bool is_secret, bool is_public) {
  if (value.isObject()) {
    for (auto member = value.begin(); member != value.end(); ++member)
      learn_value(*member, is_secret || is_sensitive_member(member.name(), *member),
                  is_public_name(member.name()));
  } else if (value.isArray()) {
    for (const Json::Value& element : value)
      learn_value(element, is_secret, false);
  } else if (is_secret && value.isString()) {
    learn_secret(value.asString());
  } else if (is_public && value.isString()) {
    public_keys_.insert(value.asString());
  }
}

// Parses a configuration without its byte order mark, which the parser does not count in offsets. False if
// it is not valid.
static bool parse(const std::string& text, Source& source) {
  constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
  const bool has_mark = text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0;
  source.text = text.substr(has_mark ? kByteOrderMark.size() : 0);
  return !parse_source(source);
}

void Redaction::learn_configuration(const std::string& text) {
  Source source;
  if (parse(text, source)) {
    learn_value(source.root, false, false);
  } else {
    learn_text(text);
  }
}

void Redaction::learn_text(const std::string& text) {
  const auto value_at = [&text](const SecretLocation& location) {
    return bare(std::string_view(text).substr(location.begin, location.end - location.begin));
  };
  for (const SecretLocation& location : find_secrets(text, is_public_name))
    public_keys_.insert(value_at(location));
  for (const SecretLocation& location : find_secrets(text, is_sensitive_name))
    learn_secret(value_at(location));
  const auto is_private_name = [](std::string_view name) { return letters_of(name) == "privatekey"; };
  for (const SecretLocation& location : find_secrets(text, is_private_name))
    learn_private_key(value_at(location));
}

static void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Hides the longest secrets first, since a secret may contain a shorter one.
std::string Redaction::without_values(const std::string& text) {
  std::vector<std::string> secrets(secrets_.begin(), secrets_.end());
  std::stable_sort(secrets.begin(), secrets.end(), [](const std::string& one, const std::string& other) {
    return one.size() > other.size();
  });
  std::string result = text;
  for (const std::string& secret : secrets)
    if (result.find(secret) != std::string::npos) replace_all(result, secret, mask_.masked_key(secret));
  return result;
}

std::string Redaction::without_key_forms(const std::string& text) {
  std::string result;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t begin = position;
    while (position < text.size() && is_base64(text[position]))
      ++position;
    // A longer word may end with a key.
    const bool is_key = position - begin >= kKeyDigits && position < text.size() && text[position] == '=';
    if (is_key || position == begin) ++position;
    const std::string word = text.substr(begin, position - begin);
    result += is_key && !is_public(word) ? mask_.masked_key(word) : word;
  }
  return result;
}

// Range of the password in a word such as "http://anna:password@host/"; empty if there is no password.
static SecretLocation password_of_url(std::string_view word) {
  const std::size_t scheme = word.find("://");
  if (scheme == std::string_view::npos) return {0, 0};
  const std::size_t begin = scheme + 3;
  const std::size_t end = word.substr(0, word.find('/', begin)).rfind('@');
  const std::size_t colon = word.find(':', begin);
  if (end == std::string_view::npos || colon >= end) return {0, 0};
  return {colon + 1, end};
}

static bool is_sensitive_option(std::string_view word) {
  return word == "Bearer" || (!word.empty() && word[0] == '-' && is_sensitive_name(word));
}

// Hides secrets in words: the argument after "--password", and passwords in URLs.
std::string Redaction::without_words(const std::string& text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::string result;
  bool is_secret = false;
  for (std::size_t position = 0; position < text.size();) {
    const std::size_t begin = std::min(text.find_first_not_of(kBlanks, position), text.size());
    const std::size_t end = std::min(text.find_first_of(kBlanks, begin), text.size());
    const std::string word = text.substr(begin, end - begin);
    const SecretLocation password = is_secret ? SecretLocation{0, word.size()} : password_of_url(word);
    result.append(text, position, begin - position).append(word, 0, password.begin);
    result += mask_.masked_key(word.substr(password.begin, password.end - password.begin));
    result.append(word, password.end);
    is_secret = is_sensitive_option(word);
    position = end;
  }
  return result;
}

// Collects the locations of the secrets in the text of a configuration.
static void find_locations(const Json::Value& value, std::vector<SecretLocation>& locations) {
  if (!value.isObject() && !value.isArray()) return;
  for (auto member = value.begin(); member != value.end(); ++member) {
    if (value.isObject() && is_sensitive_member(member.name(), *member)) {
      locations.push_back({static_cast<std::size_t>(member->getOffsetStart()),
                           static_cast<std::size_t>(member->getOffsetLimit())});
    } else {
      find_locations(*member, locations);
    }
  }
}

std::string Redaction::masked_configuration(const std::string& text) {
  Source source;
  if (!parse(text, source)) return masked(text);
  std::vector<SecretLocation> locations;
  find_locations(source.root, locations);
  std::sort(locations.begin(), locations.end(),
            [](const SecretLocation& one, const SecretLocation& other) { return one.begin > other.begin; });
  std::string result = source.text;
  for (const auto& [begin, end] : locations) {
    const std::string key = bare(std::string_view(source.text).substr(begin, end - begin));
    result.replace(begin, end - begin, "\"" + mask_.masked_key(key) + "\"");
  }
  return without_key_forms(without_values(without_words(without_leftovers(result))));
}

// Hides secrets that the parsed value does not contain: those of duplicate members, and those in comments.
std::string Redaction::without_leftovers(const std::string& text) {
  std::string result;
  std::size_t copied = 0;
  for (const auto& [begin, end] : find_secrets(text, is_sensitive_name)) {
    if (text.compare(begin, kHidden.size(), kHidden) == 0) continue;
    result.append(text, copied, begin - copied).append(mask_.masked_key(text.substr(begin, end - begin)));
    copied = end;
  }
  return result.append(text, copied);
}

std::string Redaction::masked(const std::string& text) {
  return without_key_forms(without_values(without_words(mask_.masked(text, is_sensitive_name))));
}

std::string Redaction::public_keys() {
  std::string lines;
  for (const auto& [key, public_key] : private_keys_)
    lines += mask_.masked_key(key) + " is the private key of " + public_key + "\n";
  return lines;
}
