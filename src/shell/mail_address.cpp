#include "shell/mail_address.h"

#include <array>
#include <string_view>

#include "shell/ascii_case.h"

namespace velm::shell {
namespace {

constexpr std::string_view kMailScheme = "mailto:";
constexpr std::array<std::string_view, 4> kKnownFields = {"to", "cc", "subject", "body"};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

bool is_known_field(std::string_view pair) {
  std::string name = lower_case(percent_decoded(pair.substr(0, pair.find('='))));
  for (std::string_view known : kKnownFields) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

std::string with_known_mail_fields(const std::string& address) {
  if (!lower_case(std::string_view(address).substr(0, kMailScheme.size())).starts_with(kMailScheme))
    return address;
  std::string_view text(address);
  text = text.substr(0, text.find('#'));
  const std::size_t question = text.find('?');
  if (question == std::string_view::npos) return std::string(text);
  std::string kept(text.substr(0, question));
  char separator = '?';
  std::string_view query = text.substr(question + 1);
  for (;;) {
    const std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty() && is_known_field(pair)) {
      kept += separator;
      // A second "?" inside a field could start a query of its own in a lenient client.
      for (char c : pair) kept += c == '?' ? std::string_view("%3F") : std::string_view(&c, 1);
      separator = '&';
    }
    if (amp == std::string_view::npos) return kept;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace velm::shell
