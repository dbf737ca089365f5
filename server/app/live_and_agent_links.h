// Ties the live channels and the HTTP agent to the modules that call them. The start sequence calls
// both before any of those modules runs.
#pragma once

namespace vantrel {

void ConnectLiveChannels();
// Uses the hooks for adding a task and binding a request, which must be set by then.
// The agent's loop is not started, here or anywhere else in the server.
void ConnectHttpAgent();

}  // namespace vantrel
