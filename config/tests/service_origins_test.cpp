#include "config/service_origins.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config/runtime_service_origins.h"

namespace velm::config {
namespace {

TEST(ServiceOriginsTest, EveryHttpAddressOnceByItsOrigin) {
  auto config = nlohmann::ordered_json::parse(R"({
    "baseUrls": ["http://127.0.0.1:8787", "HTTP://LocalHost:8787/api/"],
    "baseUrlProbePath": "/health",
    "nested": {"assetBaseUrl": "https://cdn.example.com/assets?v=1", "again": "http://127.0.0.1:8787/x"},
    "ipv6": "http://[::1]:9000#top",
    "placeholderImageBaseUrl": "",
    "mail": "mailto:someone@example.com",
    "key": "MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEAyrLPvrIVAQ4z"
  })");
  auto origins = service_origins_of(config);
  ASSERT_TRUE(origins) << origins.error().message;
  EXPECT_EQ(*origins, (std::vector<std::string>{"http://127.0.0.1:8787", "http://localhost:8787",
                                                "https://cdn.example.com", "http://[::1]:9000"}));
}

TEST(ServiceOriginsTest, RefusesAddressesThatCouldNotBeAnOrigin) {
  for (const char* address :
       {"http://", "http://a\"b.example/", "https://user@example.com/", "http://exa mple.com/"}) {
    EXPECT_FALSE(service_origins_of(nlohmann::ordered_json{{"url", address}})) << address;
  }
}

TEST(ServiceOriginsTest, TheProgramCarriesThoseOfItsConfiguration) {
  std::ifstream file(VELM_RUNTIME_CONFIG_FILE, std::ios::binary);
  auto expected = service_origins_of(nlohmann::ordered_json::parse(file));
  ASSERT_TRUE(expected);
  EXPECT_FALSE(expected->empty());
  EXPECT_EQ(runtime_service_origins(), *expected);
}

}  // namespace
}  // namespace velm::config
