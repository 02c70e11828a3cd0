#include <string>

#include <gtest/gtest.h>

#include "cfnetwork/CFNetworkErrors.h"
#include "cfnetwork/FTPItem.h"
#include "foundation/errors/NSError.h"
#include "foundation/files/NSURL.h"
#include "foundation/text/NSString.h"

// How the texts of a URL come out on the server is pinned by the tests of the stream.

namespace {

Ref<NSURL> urlOf(const std::string& text) { return NSURL::URLWithString(NSString::stringWithUTF8String(text)); }

FTPItem itemOf(const std::string& text) {
  FTPItem item;
  const Ref<NSError> error = FTPItemFromURL(urlOf(text), {}, item);
  EXPECT_FALSE(error) << text;
  return item;
}

TEST(FTPItem, IsAFileOrAFolderByTheEndOfItsURL) {
  EXPECT_FALSE(itemOf("ftp://host/a").isFolder);
  EXPECT_TRUE(itemOf("ftp://host/a/").isFolder);
  EXPECT_EQ(itemOf("ftp://host/a/").path, "a");
  EXPECT_EQ(itemOf("ftp://host//a/").path, "/a");
  EXPECT_FALSE(itemOf("ftp://host/a%2F").isFolder);
}

TEST(FTPItem, NeedsAName) {
  for (const char* text : {"ftp://host", "ftp://host/", "ftp://host//", "ftp:", "name"}) {
    FTPItem item;
    const Ref<NSError> error = FTPItemFromURL(urlOf(text), {}, item);
    ASSERT_TRUE(error) << text;
    EXPECT_EQ(error->code(), kCFURLErrorBadURL) << text;
    EXPECT_EQ(error->localizedDescription()->UTF8String(), "The URL names neither a file nor a folder.");
  }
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
  FTPItem item;
  EXPECT_FALSE(FTPItemFromURL(urlOf("ftp://user:word@host/a"), properties, item));
  EXPECT_EQ(item.endpoint.user, "other");
  EXPECT_EQ(item.endpoint.password, "");
  EXPECT_FALSE(item.endpoint.passive);
}

}  // namespace
