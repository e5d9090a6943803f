// One whole run of a kestravo binary given on the command line (an
// installed one, say), in the current directory, through the end-to-end
// harness: the sign-off is shown, the terminal is handed back as it was,
// the last key stays unread, KESTRAVO.COM ends read-only. Exit status 0
// when all of that held.
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/session.h"
#include "tests/support/rows.h"
#include "tests/support/screens.h"

int main(int argc, char** argv) {
  using namespace e2e;
  if (argc != 2) {
    fprintf(stderr, "usage: %s KESTRAVO_BINARY\n", argv[0]);
    return 2;
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return 2;
  FILE* file = fopen("KESTRAVO.COM", "w");
  if (!file) return 2;
  fclose(file);
  chmod("KESTRAVO.COM", 0644);

  Options options;
  options.program = argv[1];
  options.directory = cwd;
  Session session(options);
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    failures += !ok;
  };
  check(session.WaitUntil([](const Shot& shot) { return !shot.cursor.visible && !shot.RowBlank(1); }),
        "the advertisement is drawn with the cursor hidden");
  session.Type(" ");
  check(session.WaitUntil([](const Shot& shot) {
          return shot.cursor.visible && shot.Text(1) == support::ClipRow(support::SignOffText, shot.columns) &&
                 shot.RowBlank(6);
        }),
        "the sign-off line is shown");
  session.Type("q");
  std::optional<ExitStatus> status = session.WaitForExit();
  check(status && status->ToString() == "exit code 0", "exit status 0");
  check(SettingsDifferences(session.SettingsBefore(), session.Settings()).empty(), "terminal settings restored");
  // The terminal answered every question, so the key was never read: it
  // is there whether or not the kernel takes TIOCSTI.
  check(session.UnreadInput() == "q", "the last key is left unread");
  struct stat st;
  check(stat("KESTRAVO.COM", &st) == 0 && (st.st_mode & 07777) == 0444, "KESTRAVO.COM is read-only");
  return failures == 0 ? 0 : 1;
}
