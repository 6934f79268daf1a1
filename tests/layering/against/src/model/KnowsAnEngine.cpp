// An edge against the table: the data model including an engine. LayeringCatchesBadEdge runs
// the check on this tree and expects it to be named.
#include "dictation/WhisperEngine.h"
