#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <poll.h>

#include "foundation/files/FileIO.h"

// An FTP server in memory that behaves well until a test tells it otherwise:
//
//   ScriptedFTPServer server;
//   server.on("STOR", scripted::reply("452 Disk full"));            // the first STOR; later ones are served as usual
//   server.on("MKD", nullptr).on("MKD", scripted::dropControl());   // the first folder is made, the second is not
//   server.always("EPSV", scripted::reply("500 What?"));
//
// Next to the verbs of the protocol there is "GREETING", which is due when a client has connected. Every session has a
// thread and works through its commands one by one. The server may be asked about what has happened at any time.
class ScriptedFTPServer {
 public:
  class Session;
  // Does everything that the server is to do about a command, replying included; ends by an exception of
  // Session::Over when the connection or the test is over.
  using Action = std::function<void(Session& session, const std::string& argument)>;

  struct Command {
    std::size_t session = 0;  // from 0, in the order in which the clients have connected
    std::string verb;
    std::string argument;
  };

  // How a data connection has ended.
  enum class End { Orderly, Reset, ByServer };
  struct Transfer {
    std::string path;
    std::string content;
    End end = End::Orderly;
  };

  explicit ScriptedFTPServer(std::string host = "127.0.0.1");
  ScriptedFTPServer(const ScriptedFTPServer&) = delete;
  ScriptedFTPServer& operator=(const ScriptedFTPServer&) = delete;
  ~ScriptedFTPServer();

  // The n-th action is for the n-th occurrence of the verb from now on; null stands for the usual behaviour.
  ScriptedFTPServer& on(const std::string& verb, Action action);
  // For every occurrence for which on() says nothing.
  ScriptedFTPServer& always(const std::string& verb, Action action);

  // From now on everything is served as usual.
  void forgetActions();

  // Small enough, it makes a sender wait for the server to read.
  void setReceiveBuffer(int bytes) { receiveBuffer_ = bytes; }
  // Of data connections, in bytes. The system gives a sender whose segments are small little room as well.
  void setLargestSegment(int bytes) { largestSegment_ = bytes; }

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }
  // "ftp://telvo:secret@host:port" and the path, which begins with a slash: "//a" is the absolute "/a".
  std::string url(const std::string& path) const;

  std::vector<Command> commands() const;
  std::vector<std::string> verbs() const;
  std::vector<std::string> verbs(std::size_t session) const;
  std::size_t count(const std::string& verb) const;
  // How often a client has sent something before it had the final reply to its last command.
  std::size_t timesAhead() const { return timesAhead_; }
  // How often STOR came in passive mode without a data connection to go with it.
  std::size_t storesWithoutData() const { return storesWithoutData_; }
  std::vector<Transfer> transfers() const;
  // The files that arrived whole, as the server sees it: with an orderly end.
  std::optional<std::string> file(const std::string& path) const;
  std::set<std::string> folders() const;
  std::size_t logins() const { return logins_; }
  std::size_t sessions() const;
  std::size_t openSessions() const;
  // Closes all control connections that are open, in good order.
  void closeSessions();

  // Waits until the condition holds, at most as long as a test may take. It is looked at whenever something happens.
  bool waitUntil(const std::function<bool()>& condition) const;

 private:
  friend class Session;
  void serve();
  Action nextAction(const std::string& verb);
  // Changes what the server knows and tells those who wait for it.
  template <class Change>
  void note(Change change) {
    const std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }

  std::string host_;
  std::uint16_t port_ = 0;
  std::atomic<int> receiveBuffer_ = 0;
  std::atomic<int> largestSegment_ = 0;  // 0: as the system has it
  foundation::FileDescriptor listener_;
  foundation::FileDescriptor closing_;  // an event that is set for good when the server goes

  mutable std::recursive_mutex mutex_;
  mutable std::condition_variable_any changed_;
  std::map<std::string, std::deque<Action>> actions_;
  std::map<std::string, Action> standingActions_;
  std::vector<Command> commands_;
  std::vector<Transfer> transfers_;
  std::map<std::string, std::string> files_;
  std::set<std::string> folders_{"/"};
  std::vector<std::unique_ptr<Session>> sessions_;
  std::vector<std::thread> threads_;
  foundation::FileDescriptor sharedListener_;
  std::atomic<std::size_t> logins_ = 0;
  std::atomic<std::size_t> timesAhead_ = 0;
  std::atomic<std::size_t> storesWithoutData_ = 0;
  std::thread thread_;
};

// One control connection, used by actions on the session's own thread.
class ScriptedFTPServer::Session {
 public:
  struct Over {};  // thrown when the client has gone or the test has ended

  Session(ScriptedFTPServer& server, std::size_t number, foundation::FileDescriptor control)
      : server_(server), number_(number), control_(std::move(control)) {}

  ScriptedFTPServer& server() { return server_; }
  bool isOpen() const { return open_; }
  std::size_t number() const { return number_; }

  // Sends one line, with its end.
  void reply(const std::string& text) { send(text + "\r\n"); }
  // Sends the bytes as they are, or each in a packet of its own.
  void send(std::string_view bytes);
  void sendOneByOne(std::string_view bytes);
  // Serves a command as the script says.
  void perform(const std::string& verb, const std::string& argument);
  // Waits for anything on the control connection; false when the test is over.
  bool comesOnControl() { return wait(control_, POLLIN); }
  // Reads and serves one command.
  void serveNext();
  void sleep(double seconds);
  [[noreturn]] void waitForTheEnd();
  // In good order, once the client has ended too; or the hard way. Both end the session.
  [[noreturn]] void drop();
  [[noreturn]] void reset();

  // Opens a port for the next data connection.
  std::uint16_t listen();
  // The same at one port for the whole server, with one queue for all sessions.
  std::uint16_t listenAtFixedPort();
  // A port that refuses connections for as long as the session lasts.
  std::uint16_t closedPort();
  // Opens a port whose queue is full, so that the system drops further attempts to connect.
  std::uint16_t fullPort();
  void useActive(const std::string& host, std::uint16_t port);
  // Makes or accepts the data connection as agreed; false when the client does not come about.
  bool openData();
  // Whether bytes, or the end, come on the data connection within that time.
  bool dataComes(double seconds);
  // Reads data up to its end, or until `limit` bytes have come, and gives what it read.
  std::string receive(std::size_t limit = std::string::npos);
  // Sends bytes on the data connection, as far as the client takes them.
  void sendData(std::string_view bytes);
  // Whether receive() has found the data's end, and which.
  const std::optional<End>& dataEnd() const { return dataEnd_; }
  void closeData();
  void resetData();
  // Notes what came on the data connection, as a file when it had an orderly end or when told so.
  void note(const std::string& path, const std::string& content, bool isFile = false);

  // From now on what is said on the control connection, or what comes on data connections made later, passes through
  // something that has another end for the session.
  using Filter = std::function<foundation::FileDescriptor(foundation::FileDescriptor)>;
  void filterControl(const Filter& filter) { control_ = filter(std::move(control_)); }
  void filterData(Filter filter) { dataFilter_ = std::move(filter); }

  std::string user;
  bool loggedIn = false;

 private:
  friend class ScriptedFTPServer;
  void run();
  std::string nextLine();
  void readMore();
  bool wait(const foundation::FileDescriptor& descriptor, short events);
  bool readData(std::string& content, std::size_t limit);
  bool isReadable(const foundation::FileDescriptor& descriptor, double seconds = 0);
  void lookForCommandsAhead();

  ScriptedFTPServer& server_;
  std::size_t number_;
  std::atomic<bool> open_ = true;
  foundation::FileDescriptor control_;
  std::string unread_;
  foundation::FileDescriptor listener_;
  std::vector<foundation::FileDescriptor> held_;
  foundation::FileDescriptor data_;
  Filter dataFilter_;
  std::optional<End> dataEnd_;
  std::string activeHost_;
  std::uint16_t activePort_ = 0;
};

// Ready-made actions.
namespace scripted {

using Action = ScriptedFTPServer::Action;
using Session = ScriptedFTPServer::Session;

// Answers with this line and does nothing else about the command.
Action reply(const std::string& line);
// Answers with exactly these bytes.
Action send(const std::string& bytes);
Action sendOneByOne(const std::string& bytes);
Action silence();
// Says nothing any more and reads nothing.
Action stall();
Action dropControl();
Action resetControl();
Action then(Action first, Action second);
Action afterSeconds(double seconds, Action action);
// Sends this over and over until the client has gone.
Action flood(const std::string& bytes);
// STOR: accepts the data connection, reads at most `limit` bytes, and goes on with another action.
Action storePart(std::size_t limit, Action action);
// Ends the data connection in good order, or breaks it off.
Action closeData();
Action resetData();
// STOR: accepts the data connection, reads it to its end, and answers with this line.
Action storeThen(const std::string& line);
// EPSV: names a port that refuses connections, or drops requests to connect.
Action closedDataPort();
Action fullDataPort();
// The reply to PASV that names this host and port, such as "127,0,0,1" and 7.
std::string passiveReply(const std::string& host, std::uint16_t port);
std::string extendedPassiveReply(std::uint16_t port);

}  // namespace scripted
