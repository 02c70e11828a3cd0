#include <string>

#include <gtest/gtest.h>

#include "cfnetwork/CFNetworkErrors.h"
#include "cfnetwork/FTPItem.h"
#include "foundation/errors/NSError.h"
#include "foundation/files/NSURL.h"
#include "foundation/text/NSString.h"

// How the texts of a URL come out on the server is pinned by the tests of the stream.

using namespace cfnetwork;

namespace {

Ref<NSURL> urlOf(const std::string& text) { return NSURL::URLWithString(NSString::stringWithUTF8String(text)); }

FTPItem itemOf(const std::string& text, const FTPProperties& properties = {}) {
  const auto item = FTPItemFromURL(urlOf(text), properties);
  EXPECT_TRUE(std::holds_alternative<FTPItem>(item)) << text;
  return std::get<FTPItem>(item);
}

// The text of the error that the URL gives; empty when it gives an item.
std::string errorOf(const std::string& text) {
  const auto item = FTPItemFromURL(urlOf(text), {});
  const auto* error = std::get_if<Ref<NSError>>(&item);
  if (!error) return "";
  EXPECT_EQ((*error)->code(), kCFURLErrorBadURL) << text;
  return (*error)->localizedDescription()->UTF8String();
}

TEST(FTPItem, IsAFileOrAFolderByTheEndOfItsURL) {
  EXPECT_FALSE(itemOf("ftp://host/a").isFolder);
  EXPECT_TRUE(itemOf("ftp://host/a/").isFolder);
  EXPECT_EQ(itemOf("ftp://host/a/").path, "a");
  EXPECT_EQ(itemOf("ftp://host//a/").path, "/a");
}

TEST(FTPItem, NeedsAName) {
  for (const char* text : {"ftp://host", "ftp://host/", "ftp://host//", "ftp:", "name"}) {
    EXPECT_EQ(errorOf(text), "The URL names neither a file nor a folder.") << text;
  }
}

TEST(FTPItem, NeverLeadsIntoAnotherFolderByAnEscape) {
  for (const char* path : {"..%2Fx", "x%2F", "a%2Fb", "%2F", "..", ".", "%2e%2e", "%2E", ".%2e", "a/%2e%2e/b", "%2e/b",
                           "a%2Fb/c", "../", "%2e%2e/", "a%2f../b/"}) {
    EXPECT_EQ(errorOf(std::string("ftp://host//") + path),
              "A name with a slash in it, \".\" and \"..\" lead into another folder.")
        << path;
  }
  for (const char* path : {"...", "..a", "a..", ".a", "%2e%2e%2e", "%252F", "a/../b", "a/./b", "%2ehidden"}) {
    EXPECT_EQ(errorOf(std::string("ftp://host//") + path), "") << path;
  }
}

TEST(FTPItem, MayBeginWithTheEscapedSlashOfAnAbsolutePath) {
  EXPECT_EQ(itemOf("ftp://host/%2Fa/b").path, "/a/b");
  EXPECT_EQ(itemOf("ftp://host/%2fa").path, "/a");
  EXPECT_NE(errorOf("ftp://host/%2F%2Fa"), "");
}

TEST(FTPItem, HasTheServersAddressAndLogin) {
  const FTPEndpoint endpoint = itemOf("ftp://user:word@[::1]:2121/a").endpoint;
  EXPECT_EQ(endpoint.host, "::1");
  EXPECT_EQ(endpoint.port, 2121);
  EXPECT_EQ(endpoint.user, "user");
  EXPECT_EQ(endpoint.password, "word");
  EXPECT_TRUE(endpoint.passive);
  EXPECT_FALSE(endpoint.route.useProxies);
  EXPECT_EQ(itemOf("ftp://host/a").endpoint.port, 21);
}

TEST(FTPItem, LogsInWithTheLoginThatTheURLsEscapesMean) {
  const FTPEndpoint endpoint = itemOf("ftp://us%40er:wo%3Ard%2525@host/a").endpoint;
  EXPECT_EQ(endpoint.user, "us@er");
  EXPECT_EQ(endpoint.password, "wo:rd%25");
}

TEST(FTPItem, TakesTheLoginOfThePropertiesWhole) {
  FTPProperties properties;
  properties.userName = "other"_ns;
  properties.passive = false;
  const FTPItem item = itemOf("ftp://user:word@host/a", properties);
  EXPECT_EQ(item.endpoint.user, "other");
  EXPECT_EQ(item.endpoint.password, "");
  EXPECT_FALSE(item.endpoint.passive);
}

}  // namespace
