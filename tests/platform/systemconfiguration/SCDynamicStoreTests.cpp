#include <gtest/gtest.h>

#include "foundation/Foundation.h"
#include "systemconfiguration/SCDynamicStore.h"
#include "testing/EnvironmentVariable.h"

namespace {

class SCDynamicStoreTest : public testing::Test {
 protected:
  static bool isPassive() { return foundation::boolFromObject(settingFor(kSCPropNetProxiesFTPPassive())); }
  static id settingFor(const Ref<NSString>& key) { return SCDynamicStoreCopyProxies()->objectForKey(key); }
  static std::string proxy() {
    const auto text = as<NSString>(settingFor(kSCPropNetProxiesFTPProxy()));
    return text ? text->UTF8String() : "";
  }

  // Whatever the environment of the test says does not count.
  const EnvironmentVariable noMode{"FTP_PASSIVE_MODE", nullptr};
  const EnvironmentVariable noFTP{"ftp_proxy", nullptr};
  const EnvironmentVariable noCapitalFTP{"FTP_PROXY", nullptr};
  const EnvironmentVariable noAll{"all_proxy", nullptr};
  const EnvironmentVariable noCapitalAll{"ALL_PROXY", nullptr};
  const EnvironmentVariable noExceptions{"no_proxy", nullptr};
  const EnvironmentVariable noCapitalExceptions{"NO_PROXY", nullptr};
};

TEST_F(SCDynamicStoreTest, IsPassiveAndNamesNoProxyByDefault) {
  EXPECT_TRUE(isPassive());
  EXPECT_EQ(settingFor(kSCPropNetProxiesFTPProxy()), nil);
  EXPECT_EQ(settingFor(kSCPropNetProxiesExceptionsList()), nil);
}

TEST_F(SCDynamicStoreTest, OnlyNoAndZeroTurnPassiveModeOff) {
  for (const char* value : {"no", "0"}) {
    const EnvironmentVariable mode("FTP_PASSIVE_MODE", value);
    EXPECT_FALSE(isPassive()) << value;
  }
  for (const char* value : {"yes", "1", "", "No", "off", "false"}) {
    const EnvironmentVariable mode("FTP_PASSIVE_MODE", value);
    EXPECT_TRUE(isPassive()) << value;
  }
}

TEST_F(SCDynamicStoreTest, TheProxyForFTPComesBeforeTheOneForEverything) {
  const EnvironmentVariable capitalAll("ALL_PROXY", "http://four:1");
  EXPECT_EQ(proxy(), "http://four:1");
  const EnvironmentVariable all("all_proxy", "http://three:1");
  EXPECT_EQ(proxy(), "http://three:1");
  const EnvironmentVariable capitalFTP("FTP_PROXY", "http://two:1");
  EXPECT_EQ(proxy(), "http://two:1");
  const EnvironmentVariable ftp("ftp_proxy", "socks5://user:secret@one:1080");
  EXPECT_EQ(proxy(), "socks5://user:secret@one:1080");
}

TEST_F(SCDynamicStoreTest, AnEmptyVariableIsNone) {
  const EnvironmentVariable ftp("ftp_proxy", "");
  const EnvironmentVariable all("all_proxy", "http://all:1");
  EXPECT_EQ(proxy(), "http://all:1");
}

TEST_F(SCDynamicStoreTest, AProxyWithoutASchemeSpeaksHTTP) {
  const EnvironmentVariable ftp("ftp_proxy", "proxy.example.org:3128");
  EXPECT_EQ(proxy(), "http://proxy.example.org:3128");
}

TEST_F(SCDynamicStoreTest, ASOCKSProxyThatResolvesNamesIsAnOrdinaryOne) {
  const EnvironmentVariable ftp("ftp_proxy", "socks5h://proxy:1080");
  EXPECT_EQ(proxy(), "socks5://proxy:1080");
}

TEST_F(SCDynamicStoreTest, ListsTheExceptionsWithoutSpacesAndEmptyOnes) {
  const EnvironmentVariable exceptions("no_proxy", " localhost, .example.org,,10.0.0.0/8 ,");
  EXPECT_TRUE(NSEqualObjects(settingFor(kSCPropNetProxiesExceptionsList()),
                             NSArray::arrayWithObjects({"localhost"_ns, ".example.org"_ns, "10.0.0.0/8"_ns})));
}

TEST_F(SCDynamicStoreTest, BlanksSeparateExceptionsToo) {
  const EnvironmentVariable exceptions("no_proxy", "localhost\texample.org  10.0.0.1\n");
  EXPECT_TRUE(NSEqualObjects(settingFor(kSCPropNetProxiesExceptionsList()),
                             NSArray::arrayWithObjects({"localhost"_ns, "example.org"_ns, "10.0.0.1"_ns})));
}

TEST_F(SCDynamicStoreTest, AnAddressInBracketsIsTheAddressAndKeepsThemBeforeAPort) {
  const EnvironmentVariable exceptions("no_proxy", "[::1],[::2]:21,::3,[]");
  EXPECT_TRUE(NSEqualObjects(settingFor(kSCPropNetProxiesExceptionsList()),
                             NSArray::arrayWithObjects({"::1"_ns, "[::2]:21"_ns, "::3"_ns})));
}

TEST_F(SCDynamicStoreTest, AnExceptionForEverythingLeavesNoProxyNotEvenTheDesktops) {
  const EnvironmentVariable exceptions("no_proxy", "localhost, *");
  EXPECT_EQ(proxy(), "direct://");
  const EnvironmentVariable ftp("ftp_proxy", "http://proxy:1");
  EXPECT_EQ(proxy(), "direct://");
}

TEST_F(SCDynamicStoreTest, ReadsTheSettingsAnewEachTime) {
  EXPECT_EQ(proxy(), "");
  const EnvironmentVariable ftp("ftp_proxy", "http://proxy:1");
  EXPECT_EQ(proxy(), "http://proxy:1");
}

TEST(SCDynamicStoreCopyProxies, TheEnvironmentMayLimitTheNumberOfConnections) {
  const auto connections = [] { return SCDynamicStoreCopyProxies()->objectForKey(kSCPropNetProxiesFTPConnections()); };
  for (const char* value : {"", "0", "-1", "many"}) {
    const EnvironmentVariable variable("FTP_CONNECTIONS", value);
    EXPECT_EQ(connections(), nil) << value;
  }
  const EnvironmentVariable variable("FTP_CONNECTIONS", "2");
  EXPECT_EQ(as<NSNumber>(connections())->integerValue(), 2);
}

TEST_F(SCDynamicStoreTest, TellsOfEncryptionWhenItIsAskedFor) {
  const EnvironmentVariable none("FTP_SECURITY", nullptr);
  const EnvironmentVariable fingerprint("FTP_TLS_FINGERPRINT", "aa");
  EXPECT_EQ(settingFor(kSCPropNetProxiesFTPSecurity()), nil);
  const EnvironmentVariable level("FTP_SECURITY", "tls");
  const EnvironmentVariable authority("FTP_TLS_CERTIFICATE_AUTHORITY", "/a.pem");
  const EnvironmentVariable certificate("FTP_TLS_CERTIFICATE", "/b.pem");
  const EnvironmentVariable key("FTP_TLS_KEY", "/c.pem");
  const auto expected = NSDictionary::dictionary({{"Level"_ns, "tls"_ns},
                                                  {"CertificateAuthority"_ns, "/a.pem"_ns},
                                                  {"Fingerprint"_ns, "aa"_ns},
                                                  {"Certificate"_ns, "/b.pem"_ns},
                                                  {"Key"_ns, "/c.pem"_ns}});
  EXPECT_TRUE(settingFor(kSCPropNetProxiesFTPSecurity())->isEqual(expected));
}

}  // namespace
