#pragma once
// The form of a Peppol participant ID under the schemes whose numbers carry a
// check the network enforces: GLN and the company numbers of Norway, Denmark,
// Belgium, Sweden and Australia. IDs of other schemes are taken as given.
#include <string_view>

#include "base/error.h"

namespace ledgora::einvoice {

// Refusals are ErrorKind::Invalid and say what the scheme's IDs look like.
Status CheckParticipantId(std::string_view scheme, std::string_view id);

}  // namespace ledgora::einvoice
