// Brings the server's modules up in their order, connects them, and takes them down again.
// Start runs once; Stop at most once, on any thread, after Start has returned.
#pragma once

namespace vantrel {

class CInitApp {
public:
    // False when a step failed. What had started by then keeps running.
    bool Start();
    // Runs every step, however far the start came.
    void Stop();
};

}  // namespace vantrel
