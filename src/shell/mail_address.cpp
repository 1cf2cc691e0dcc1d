/*
 * Rebuilds a mail address from its parts: the fragment is cut, the text before the first "?" is
 * copied, and the "&"-separated fields are then kept or dropped one by one.
 */
#include "shell/mail_address.h"

#include <array>
#include <string_view>

#include "shell/ascii_case.h"
#include "shell/percent_decode.h"

namespace velm::shell {
namespace {

constexpr std::string_view kMailScheme = "mailto:";
constexpr std::array<std::string_view, 4> kKnownFields = {"to", "cc", "subject", "body"};

bool is_known_field(std::string_view pair) {
  // Without a "=" the whole pair is the name, so a bare "subject" is kept.
  std::string name = lower_case(percent_decode(pair.substr(0, pair.find('='))));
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
  // Changes to "&" only once a field is kept: "mailto:a?bcc=x&cc=y" becomes "mailto:a?cc=y".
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
    // Must come before the advance below, as npos + 1 wraps to 0 and the loop would never end.
    if (amp == std::string_view::npos) return kept;
    query.remove_prefix(amp + 1);
  }
}

}  // namespace velm::shell
