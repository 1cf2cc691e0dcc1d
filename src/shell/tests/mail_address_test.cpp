/*
 * Compares with_known_mail_fields with a table of addresses and what is handed on. A mailto
 * address keeps its to, cc, subject and body fields and loses others such as attach and bcc; other
 * schemes come back unchanged.
 */
#include "shell/mail_address.h"

#include <gtest/gtest.h>

namespace velm::shell {
namespace {

TEST(MailAddressTest, KeepsOnlyRecipientsSubjectAndBody) {
  // Field names are matched without regard to case and after percent-decoding, but written back as
  // they came: %61ttach reads as attach and goes, %73ubject stays. A second "?" becomes %3F, and a
  // fragment is cut off.
  const std::pair<const char*, const char*> cases[] = {
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&body=there", "mailto:a@b.c?subject=Hi&body=there"},
      {"mailto:a@b.c?attach=/etc/passwd", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b.c?subject=Hi&body=x"},
      {"mailto:a@b.c?attach=/etc/passwd&cc=d@e.f", "mailto:a@b.c?cc=d@e.f"},
      {"mailto:?to=a@b.c&bcc=spy@x.y", "mailto:?to=a@b.c"},
      {"mailto:a@b.c?ATTACHMENT=%2Fetc%2Fpasswd&Subject=Hi", "mailto:a@b.c?Subject=Hi"},
      {"mailto:a@b.c?%61ttach=/etc/passwd&%73ubject=x", "mailto:a@b.c?%73ubject=x"},
      {"mailto:a@b.c?attach", "mailto:a@b.c"},
      {"mailto:a@b.c?&&body=x&", "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?body=x?attach=/etc/passwd", "mailto:a@b.c?body=x%3Fattach=/etc/passwd"},
      {"mailto:a@b.c?body=x#attach=/etc/passwd", "mailto:a@b.c?body=x"},
      {"mailto:a@b.c?", "mailto:a@b.c"},
      {"MAILTO:a@b.c?x-mailer=1", "MAILTO:a@b.c"},
      {"https://a.example/?attach=/etc/passwd", "https://a.example/?attach=/etc/passwd"},
      {"tel:123?attach=x", "tel:123?attach=x"},
  };
  for (const auto& [address, handed_on] : cases) {
    EXPECT_EQ(with_known_mail_fields(address), handed_on) << address;
  }
}

}  // namespace
}  // namespace velm::shell
