#pragma once

#include "platform/net/FileDownloader.h"

#include <optional>
#include <string>

// What the model hub tells about a file it serves, checked against a completed download: a web
// page (Content-Type text/html) is never a model file; on the answer that redirects to its storage
// the hub names the file's size (X-Linked-Size) and, for large files, its SHA-256
// (X-Linked-ETag). A reason in English when the body cannot be the hub's file, none when it can.
// Headers the hub did not send check nothing. Qt-free.
std::optional<std::string> hubAnswerProblem(const Downloaded& answer);
