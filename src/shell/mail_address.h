#pragma once

#include <string>

namespace velm::shell {

// A "mailto:" address with only the fields a mail client should take from a link: the
// recipients ("to", "cc"), the subject and the body. Others ("attach", "bcc", client-specific
// ones) are dropped, as is a fragment; the kept fields stay as written but for a "?" inside
// one, which is percent-encoded. Field names compare after percent-decoding and in any case.
// Any other address is answered unchanged.
std::string with_known_mail_fields(const std::string& address);

}  // namespace velm::shell
