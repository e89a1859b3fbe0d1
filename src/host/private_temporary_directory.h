#pragma once

#include "platform/channel/method_reply.h"

#include <QString>

namespace qv {

// The program's own temporary directory under `base` (the user's or the system's temporary
// folder): "quorvellan-<uid>", created with mode 0700 and refused when it is not a real directory
// of this user, so that clearing files in it can never touch anything of another program or user.
// The success reply holds its path; an error reply ("unavailable") says why there is none.
// POSIX only, so the same code serves every system the host runs on.
MethodReply privateTemporaryDirectory(const QString &base);

} // namespace qv
