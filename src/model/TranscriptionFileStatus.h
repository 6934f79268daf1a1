#pragma once

// Where a queued media file stands.
enum class TranscriptionFileStatus { Pending, Processing, Completed, Failed };
