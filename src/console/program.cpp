#include "console/program.h"

#include <cstdio>

namespace cw {

int programMain(int, char**) {
  std::fputs("cwstation: not built yet\n", stderr);
  return 1;
}

}  // namespace cw
