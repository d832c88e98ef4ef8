#include "curlload/curlload.h"

namespace ledgora::curlload {

// Where libcurl is linked in, it is loaded with the program.
Status Load() {
  return Ok();
}

}  // namespace ledgora::curlload
