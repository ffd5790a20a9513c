// The update check against servers that the test starts on 127.0.0.1.
// Winsock comes before windows.h.
// clang-format off
#include <winsock2.h>
#include "threadHTTP.h"
// clang-format on

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "Brenmoor_Multilanguage.h"
#include "frmMain.h"
#include "tests/main_window_fixture.h"
#include "tests/update_server.h"
#include "testsupport/window_wait.h"

namespace {

using tessa::frm_Main;
using tessa::THTTPUpdate;
using tessatest::TUpdateServer;

class UpdateCheckTest : public tessatest::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    WriteSettings("[Options]\r\nAutoUpdate=1\r\n");
  }

  // Failed: the server did not answer. Status: it answered with another status than 200, which
  // the area names. Unreadable: what came back is no HTTP answer, or not all of one.
  enum class TShown { Wait, Latest, New, Failed, Status, Unreadable };
  // What the update area shows: the text and which of the three icons is visible.
  struct TArea {
    std::wstring text;
    bool latest, fresh, disabled;
  };
  static TArea Area() {
    return {frm_Main->lblUpdate.Caption(), frm_Main->imgUpdateLatest.Visible(), frm_Main->imgUpdateNew.Visible(),
            frm_Main->imgUpdateDisabled.Visible()};
  }
  static void ExpectArea(TShown shown, const std::string& context, int status = 0) {
    const TArea area = Area();
    switch (shown) {
      case TShown::Wait:
        EXPECT_EQ(area.text, English(L"LUPDATEWAIT")) << context;
        EXPECT_TRUE(area.latest) << context;
        break;
      case TShown::Latest:
        EXPECT_EQ(area.text, English(L"LUPDATEOK")) << context;
        EXPECT_TRUE(area.latest) << context;
        break;
      case TShown::New:
        EXPECT_EQ(area.text, English(L"LUPDATENEW")) << context;
        EXPECT_FALSE(area.latest) << context;
        break;
      case TShown::Failed:
        EXPECT_EQ(area.text, English(L"LUPDATEFAILED")) << context;
        break;
      case TShown::Status:
        EXPECT_EQ(area.text, English(L"LUPDATESTATUS " + std::to_wstring(status))) << context;
        break;
      case TShown::Unreadable:
        EXPECT_EQ(area.text, English(L"LUPDATEUNREADABLE")) << context;
        break;
    }
    // After a failure neither the tick nor the arrow: nothing is known of the versions.
    const bool failed = shown == TShown::Failed || shown == TShown::Status || shown == TShown::Unreadable;
    if (failed) {
      EXPECT_FALSE(area.latest) << context;
    }
    EXPECT_EQ(area.fresh, shown == TShown::New) << context;
    EXPECT_EQ(area.disabled, failed) << context;
  }

  // Runs one check against `address` from the main window's creation to its end message.
  void Check(const std::wstring& address) {
    THTTPUpdate::SetAddress(address);
    CreateMainWindow();
    ASSERT_NE(tessa::UpdateThread, nullptr);
    ASSERT_TRUE(WaitForUpdateChecks());
    EXPECT_EQ(tessa::UpdateThread, nullptr);
  }
};

// Only a readable answer with status 200 is the server's word on the versions: "newversion"
// exactly names a newer one, any other body none. Another status is named; what is no HTTP answer
// is told apart from no answer at all.
TEST_F(UpdateCheckTest, OnlyStatus200WithTheBodyExactlyNewversionMeansANewerVersion) {
  using B = TUpdateServer::TBehaviour;
  struct Case {
    std::string reply;
    B behaviour;
    TShown shown;
    int status = 0;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nnewversion", B::AnswerAndClose, TShown::New},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10\r\n\r\nnewversion", B::AnswerAndClose,
       TShown::New},
      // The declared length ends the answer even when the server keeps the connection open.
      {"HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\nnewversion", B::AnswerAndHold, TShown::New},
      {"HTTP/1.0 200 OK\r\n\r\nnewversion\r\n", B::AnswerAndClose, TShown::Latest},
      {"HTTP/1.0 200 OK\r\n\r\nNewVersion", B::AnswerAndClose, TShown::Latest},
      {"HTTP/1.0 200 OK\r\n\r\n newversion", B::AnswerAndClose, TShown::Latest},
      {"HTTP/1.0 200 OK\r\n\r\nlatest", B::AnswerAndClose, TShown::Latest},
      {"HTTP/1.0 200 OK\r\n\r\n", B::AnswerAndClose, TShown::Latest},
      {"HTTP/1.0 404 Not Found\r\n\r\nnewversion", B::AnswerAndClose, TShown::Status, 404},
      {"HTTP/1.0 500 Internal Server Error\r\n\r\nnewversion", B::AnswerAndClose, TShown::Status, 500},
      {"HTTP/1.0 201 Created\r\n\r\nnewversion", B::AnswerAndClose, TShown::Status, 201},
      {"HTTP/1.0 503 Service Unavailable\r\n\r\n", B::AnswerAndClose, TShown::Status, 503},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found", B::AnswerAndHold, TShown::Status, 404},
      {"newversion", B::AnswerAndClose, TShown::Unreadable},
      // Accepted and closed without a byte.
      {"", B::AnswerAndClose, TShown::Failed},
      // The server closed before the declared length was sent; a cut body is not the answer.
      {"HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\nnewversion", B::AnswerAndClose, TShown::Unreadable},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nnewversion", B::AnswerAndClose, TShown::Unreadable},
      {"HTTP/1.0 200 OK\r\nContent-Length: ten\r\n\r\nnewversion", B::AnswerAndClose, TShown::Unreadable},
      {"HTTP/1.0 200 OK\r\n\r\n" + std::string(100000, 'x'), B::AnswerAndClose, TShown::Unreadable},
      // Half an answer, and then nothing until the time runs out.
      {"HTTP/1.0 404 Not Fo", B::AnswerAndHold, TShown::Unreadable},
      // Answers that a lax reader took for "newversion".
      {"HTTP/ 200 OKAY\r\n\r\nnewversion", B::AnswerAndClose, TShown::Unreadable},
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 10\r\n\r\nnewversion", B::AnswerAndClose,
       TShown::Unreadable},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nnewversionEXTRA", B::AnswerAndClose, TShown::Unreadable},
  };
  for (const Case& c : cases) {
    TUpdateServer server(c.reply, c.behaviour);
    Check(server.Address());
    ExpectArea(c.shown, c.reply.substr(0, 60), c.status);
    EXPECT_EQ(server.Requests().size(), 1u) << c.reply;
    main_.reset();
  }
}

TEST(ParseHttpReply, TakesOnlyAnHttp1StatusLineAndOneUnambiguousBody) {
  struct Case {
    std::string reply;
    bool parsed;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\nnewversion", true, 200, "newversion"},
      {"HTTP/1.1 200\r\n\r\nnewversion", true, 200, "newversion"},
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n", true, 404, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\ncontent-length:10\r\n\r\nnewversion", true, 200, "newversion"},
      {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", true, 200, ""},
      // Not an HTTP/1.0 or 1.1 status line with three digits.
      {"HTTP/ 200 OKAY\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/2 200 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.2 200 OK\r\n\r\nnewversion", false, 0, ""},
      {"http/1.0 200 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 2000 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 20 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0  200 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 2x0 OK\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 200OK\r\n\r\nnewversion", false, 0, ""},
      // Lengths that disagree, with each other or with the body.
      {"HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 10\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\nContent-Length: 3\r\n\r\nnew", false, 0, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nnewversionEXTRA", false, 0, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nnew", false, 0, ""},
      {"HTTP/1.0 200 OK\r\nContent-Length: -10\r\n\r\nnewversion", false, 0, ""},
      {"HTTP/1.0 200 OK\r\n", false, 0, ""},
  };
  for (const Case& c : cases) {
    int status = 0;
    std::string body;
    EXPECT_EQ(tessa::ParseHttpReply(c.reply, status, body), c.parsed) << c.reply;
    if (!c.parsed) continue;
    EXPECT_EQ(status, c.status) << c.reply;
    EXPECT_EQ(body, c.body) << c.reply;
  }
}

TEST_F(UpdateCheckTest, SendsAnHttp10PostOfTheVersionAsAFormToTheVersionPath) {
  TUpdateServer server("HTTP/1.0 200 OK\r\n\r\nnewversion");
  // Blanks and control characters around the configured address do not count.
  Check(L" \t" + server.Address() + L"\r\n ");
  ExpectArea(TShown::New, "");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_EQ(request.rfind("POST /version/ HTTP/1.0\r\n", 0), 0u) << request;
  EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nContent-Length: 9\r\n"), std::string::npos) << request;
  const size_t body = request.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(request.substr(body + 4), "using=2.7");
}

TEST_F(UpdateCheckTest, ACheckThatCannotReachTheServerSaysSo) {
  const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(TUpdateServer::UnusedPort()) + L"/version/";
  TUpdateServer server("HTTP/1.0 200 OK\r\n\r\nnewversion");
  const std::wstring port = std::to_wstring(server.Port());
  const std::wstring addresses[] = {
      refused,
      L"ftp://127.0.0.1:" + port + L"/version/",
      L"http://127.0.0.1:" + port + L"/ver sion/",
      L"http://127.0.0.1:" + port + L"/version/\r\nX-Other: 1",
      L"http://127.0.0.1:/version/",
      L"http:///version/",
      L"127.0.0.1:" + port + L"/version/",
  };
  for (const std::wstring& address : addresses) {
    Check(address);
    ExpectArea(TShown::Failed, std::string(address.begin(), address.end()));
    main_.reset();
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersIsLeftAtTheTimeOut) {
  TUpdateServer server("", TUpdateServer::TBehaviour::NeverAnswer);
  Check(server.Address());
  ExpectArea(TShown::Failed, "");
  EXPECT_EQ(server.Requests().size(), 1u);
  // The check closed the connection itself.
  EXPECT_TRUE(tessatest::PumpUntil([&] { return server.ClosedByClient() == 1; }));
}

TEST_F(UpdateCheckTest, ShowsTheWaitingTextWhileTheServerTakesItsTime) {
  THTTPUpdate::SetTimeout(std::chrono::seconds(60));
  TUpdateServer server("", TUpdateServer::TBehaviour::NeverAnswer);
  THTTPUpdate::SetAddress(server.Address());
  CreateMainWindow();
  ASSERT_TRUE(tessatest::PumpUntil([&] { return server.Requests().size() == 1; }));
  tessatest::PumpUntil([] { return frm_Main->lblUpdate.Caption() == English(L"LUPDATEWAIT"); });
  ExpectArea(TShown::Wait, "");
}

TEST_F(UpdateCheckTest, ClosingTheWindowAbortsTheRequestAndWaitsForTheCheckToEnd) {
  // Far beyond the bound of the wait below: only the abort can end the check in time.
  THTTPUpdate::SetTimeout(std::chrono::seconds(120));
  WriteSettings("[Options]\r\nAutoUpdate=1\r\nNeedRestart=1\r\n");
  TUpdateServer server("", TUpdateServer::TBehaviour::NeverAnswer);
  THTTPUpdate::SetAddress(server.Address());
  tessa::Tfrm_Main& window = CreateMainWindow();
  window.Show();
  ASSERT_TRUE(tessatest::PumpUntil([&] { return server.Requests().size() == 1; }));

  bool closed = false;
  tessatest::PostToLoop([&] {
    window.Close();
    closed = true;
  });
  ASSERT_TRUE(tessatest::PumpUntil([&] { return closed; }, std::chrono::seconds(20)));
  EXPECT_TRUE(THTTPUpdate::Running().empty());
  EXPECT_EQ(tessa::UpdateThread, nullptr);
  EXPECT_FALSE(IsWindowVisible(window.Handle()));
  // No result was shown.
  ExpectArea(TShown::Wait, "");
  EXPECT_TRUE(tessatest::PumpUntil([&] { return server.ClosedByClient() == 1; }));
  EXPECT_NE(ReadSettings().find("NeedRestart=0"), std::string::npos) << ReadSettings();
}

TEST_F(UpdateCheckTest, StoppingEndsAChecksThatWaitsForTheWindowThreadWithoutAskingTheServer) {
  // The command-line modes do not handle messages while they work; the check then waits for its
  // first synchronised call, and the end of the program stops it.
  THTTPUpdate::SetTimeout(std::chrono::seconds(120));
  TUpdateServer server("", TUpdateServer::TBehaviour::NeverAnswer);
  THTTPUpdate::SetAddress(server.Address());
  CreateMainWindow();
  ASSERT_EQ(THTTPUpdate::Running().size(), 1u);
  tessa::StopUpdateChecks();
  EXPECT_TRUE(THTTPUpdate::Running().empty());
  EXPECT_EQ(tessa::UpdateThread, nullptr);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateCheckTest, EveryRefreshStartsACheckAndEachOneEndsWithItsOwnMessage) {
  TUpdateServer server("HTTP/1.0 200 OK\r\n\r\nnewversion");
  THTTPUpdate::SetAddress(server.Address());
  tessa::Tfrm_Main& window = CreateMainWindow();
  THTTPUpdate* first = tessa::UpdateThread;
  window.RefreshMainWindow();
  THTTPUpdate* second = tessa::UpdateThread;
  ASSERT_NE(first, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(THTTPUpdate::Running().size(), 2u);

  // Counts the end messages that reach the window.
  static int endMessages;
  endMessages = 0;
  struct Counter {
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
      if (message == tessa::WM_UPDATE_DONE && wParam == 0 && lParam == 0) ++endMessages;
      return DefSubclassProc(window, message, wParam, lParam);
    }
  };
  ASSERT_TRUE(SetWindowSubclass(window.Handle(), Counter::Proc, 7, 0));
  ASSERT_TRUE(WaitForUpdateChecks());
  RemoveWindowSubclass(window.Handle(), Counter::Proc, 7);
  EXPECT_EQ(endMessages, 2);
  EXPECT_EQ(tessa::UpdateThread, nullptr);
  EXPECT_EQ(server.Requests().size(), 2u);
  ExpectArea(TShown::New, "");
}

TEST_F(UpdateCheckTest, ChecksAreOffWithoutTheSwitch) {
  for (const char* settings : {"", "[Options]\r\nAutoUpdate=0\r\n", "[Options]\r\nAutoUpdate=yes\r\n"}) {
    WriteSettings(settings);
    TUpdateServer server("HTTP/1.0 200 OK\r\n\r\nnewversion");
    THTTPUpdate::SetAddress(server.Address());
    CreateMainWindow();
    EXPECT_EQ(tessa::UpdateThread, nullptr) << settings;
    EXPECT_TRUE(THTTPUpdate::Running().empty()) << settings;
    EXPECT_EQ(frm_Main->lblUpdate.Caption(), English(L"LUPDATEDISABLED"));
    EXPECT_TRUE(frm_Main->imgUpdateDisabled.Visible());
    EXPECT_FALSE(frm_Main->imgUpdateLatest.Visible());
    EXPECT_FALSE(frm_Main->imgUpdateNew.Visible());
    main_.reset();
  }
}

}  // namespace
