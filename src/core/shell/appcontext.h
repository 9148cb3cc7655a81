#pragma once

#include "core/top/topcontext.h"

namespace sp {

// The gateway and the application key in use, without a session key: for public calls.
TopContext AppContext();
// AppContext() with the logged-in account's session (it may be empty) and name.
TopContext SellerContext();

} // namespace sp
