#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "telvo/owner/Target.h"

namespace {

std::string partsOf(const std::string& text) {
  const telvo::Target target = telvo::parseTarget(text);
  return target.user + "|" + target.host + "|" + target.folder;
}

std::string complaintAbout(const std::string& text) {
  try {
    telvo::parseTarget(text);
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "(none)";
}

TEST(Target, HasAUserAHostWithItsPortAndAFolder) {
  EXPECT_EQ(partsOf("ftp.example.com"), "|ftp.example.com|");
  EXPECT_EQ(partsOf("anna@ftp.example.com:2121/public_html/new"), "anna|ftp.example.com:2121|/public_html/new");
  EXPECT_EQ(partsOf("host/"), "|host|");
  EXPECT_EQ(partsOf("host//a/b//"), "|host|/a/b");
}

TEST(Target, AUserMayHoldAnAtSignAndAFolderToo) {
  EXPECT_EQ(partsOf("anna@example.com@host"), "anna@example.com|host|");
  EXPECT_EQ(partsOf("host/a@b"), "|host|/a@b");
}

TEST(Target, MayBeAnAddress) {
  EXPECT_EQ(partsOf("192.0.2.1:21"), "|192.0.2.1:21|");
  EXPECT_EQ(partsOf("anna@[2001:db8::1]:21/x"), "anna|[2001:db8::1]:21|/x");
  EXPECT_EQ(telvo::parseTarget("[2001:db8::1]:21").hostName(), "2001:db8::1");
  EXPECT_EQ(telvo::parseTarget("[::1]").hostName(), "::1");
  EXPECT_EQ(telvo::parseTarget("host:21").hostName(), "host");
}

TEST(Target, AHostMayHaveLettersBeyondASCII) {
  EXPECT_EQ(partsOf("anna@b\u00FCcher.example:21/x"), "anna|xn--bcher-kva.example:21|/x");
  EXPECT_NE(complaintAbout("\u0300\u00FC\uFFFE.example"), "(none)");
}

TEST(Target, MayBeAnFtpURLWhosePartsAreEscaped) {
  EXPECT_EQ(partsOf("ftp://ftp.example.com"), "|ftp.example.com|");
  EXPECT_EQ(partsOf("FTP://an%40na@host:21/a%20b/c"), "an@na|host:21|/a b/c");
  EXPECT_EQ(partsOf("ftp://host/%2Fsrv"), "|host|/srv");
}

TEST(Target, AnFtpsURLStandsForImplicitEncryption) {
  EXPECT_EQ(partsOf("ftps://an%40na@host/a%20b"), "an@na|host|/a b");
  EXPECT_EQ(partsOf("FTPS://host:9990"), "|host:9990|");
  EXPECT_TRUE(telvo::parseTarget("FTPS://host").isImplicitlySecure);
  EXPECT_FALSE(telvo::parseTarget("ftp://host").isImplicitlySecure);
  EXPECT_FALSE(telvo::parseTarget("ftps@host").isImplicitlySecure);
}

std::string complaintAboutSecurity(const std::string& word, const std::string& target) {
  try {
    telvo::securityFor(word, telvo::parseTarget(target));
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "(none)";
}

TEST(Security, IsWhatIsAskedForOrElseWhatTheURLSays) {
  using telvo::Security;
  const auto security = [](const char* word, const char* target) {
    return telvo::securityFor(word, telvo::parseTarget(target));
  };
  EXPECT_EQ(security("", "host"), Security::none);
  EXPECT_EQ(security("", "ftp://host"), Security::none);
  EXPECT_EQ(security("none", "host"), Security::none);
  EXPECT_EQ(security("tls", "host"), Security::tls);
  EXPECT_EQ(security("tls", "ftp://host"), Security::tls);
  EXPECT_EQ(security("implicit", "ftp://host"), Security::implicit);
  EXPECT_EQ(security("", "ftps://host"), Security::implicit);
  EXPECT_EQ(security("implicit", "ftps://host"), Security::implicit);
}

TEST(Security, ContradictionsAndOtherWordsAreTold) {
  EXPECT_NE(complaintAboutSecurity("none", "ftps://host").find("ftps://"), std::string::npos);
  EXPECT_NE(complaintAboutSecurity("tls", "ftps://host").find("ftps://"), std::string::npos);
  for (const char* const word : {"TLS", "ssl", "yes"}) {
    EXPECT_NE(complaintAboutSecurity(word, "host").find("none, tls or implicit"), std::string::npos) << word;
  }
}

TEST(Target, AFolderThatIsNotPartOfAURLIsTakenAsItIs) { EXPECT_EQ(partsOf("host/a%20b"), "|host|/a%20b"); }

TEST(Target, OtherURLsAndPasswordsAreRefused) {
  EXPECT_NE(complaintAbout("sftp://host").find("only ftp:// and ftps://"), std::string::npos);
  EXPECT_NE(complaintAbout("https://host/x").find("only ftp:// and ftps://"), std::string::npos);
  EXPECT_NE(complaintAbout("ftp://anna:secret@host").find("password"), std::string::npos);
  EXPECT_NE(complaintAbout("anna:secret@host").find("password"), std::string::npos);
  EXPECT_EQ(partsOf("ftp://a%3Ab@host"), "a:b|host|");
  EXPECT_EQ(complaintAbout("ftp://anna:secret@host").find("secret"), std::string::npos);
}

TEST(Target, APortIsANumberThatAPortCanHave) {
  for (const char* const text : {"host:abc", "host:", "host:0", "host:65536", "host:99999999999999999999", "host:-1"}) {
    EXPECT_NE(complaintAbout(text).find("is not a port"), std::string::npos) << text;
  }
  EXPECT_EQ(partsOf("host:65535"), "|host:65535|");
}

TEST(Target, WhatIsMissingOrCannotBeIsTold) {
  for (const char* const text : {"", "/folder", "anna@", "ftp://", ":21", "[]"}) {
    EXPECT_EQ(complaintAbout(text), "the host is missing") << text;
  }
  EXPECT_NE(complaintAbout("2001:db8::1").find("brackets"), std::string::npos);
  EXPECT_NE(complaintAbout("[::1").find("bracket"), std::string::npos);
  EXPECT_NE(complaintAbout("ftp://host/%zz"), "(none)");
}

TEST(Target, NoLineEndGetsThrough) {
  for (const char* const text :
       {"host/a\r\nDELE b", "ftp://host/a%0D%0ADELE", "an\nna@host", "ho\tst", "ftp://a%00b@h"}) {
    EXPECT_NE(complaintAbout(text), "(none)") << text;
  }
}

TEST(CacheFile, BelongsToItsSourceItsTargetAndWhatIsSent) {
  const auto file = [](const char* source, const char* target, bool contentsOnly) {
    return telvo::cacheFileFor(source, telvo::parseTarget(target), contentsOnly);
  };
  const std::string usual = file("/a", "anna@host/x", false);
  EXPECT_EQ(file("/a", "ftp://anna@host/x", false), usual);
  EXPECT_NE(file("/b", "anna@host/x", false), usual);
  EXPECT_NE(file("/a", "bert@host/x", false), usual);
  EXPECT_NE(file("/a", "anna@other/x", false), usual);
  EXPECT_NE(file("/a", "anna@host:22/x", false), usual);
  EXPECT_NE(file("/a", "anna@host/y", false), usual);
  EXPECT_NE(file("/a", "anna@host/x", true), usual);
}

TEST(CacheFile, IsInAFolderOfItsOwnThatOthersCannotLookInto) {
  const std::filesystem::path folder =
      std::filesystem::path(telvo::cacheFileFor("/a", telvo::parseTarget("h"), false)).parent_path();
  std::filesystem::remove_all(folder);
  telvo::makeCacheFolder();
  EXPECT_EQ(folder.filename(), "telvo-upload");
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

}  // namespace
