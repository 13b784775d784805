// A library planted in the current directory under the names of the port
// driver and of Qt's libraries. Loaded, it leaves a mark there.
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveAMark() {
  const int mark = open("planted-library-ran", O_WRONLY | O_CREAT, 0644);
  if (mark >= 0) close(mark);
}
