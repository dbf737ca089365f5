// A running HTTP agent, with stand-ins for an origin server and for the link server.
#pragma once

#include <gmock/gmock.h>

#include "common/built_in.h"
#include "common/wire.h"
#include "server/msg/agent_loop.h"
#include "tests/unit/msg/web_stand_in.h"
#include "tests/unit/support/support.h"

namespace vantrel::test {

class AgentFixture : public testing::Test {
protected:
    AgentFixture() {
        current_ = &agent;
        agent.Start();
    }
    ~AgentFixture() override {
        agent.Stop();
        // No sample may outlive the agent that its expiry calls.
        clock.Advance(std::chrono::minutes(1));
        GetSpeedCounter().RetireExpired();
    }

    static std::optional<Ipv4Address> Resolve(std::string_view host) {
        const bool known = host == "origin.test" || host == built_in::kLinkServerHost;
        return known ? std::optional(platform::kLoopback) : std::nullopt;
    }
    static std::string Content(std::size_t size, std::uint32_t seed = 1) {
        return std::string(AsText(Noise(size, seed)));
    }
    static InfoHash HashOf(std::uint32_t seed) { return WireReader(Noise(InfoHash::kSize, seed)).Hash(); }

    std::string Host() const { return "origin.test:" + std::to_string(origin.Address().port); }
    std::string Url(std::string_view name = "clip.mp4") const {
        return "http://" + Host() + "/v/" + std::string(name);
    }

    // As the player port does for a browser.
    AgentAddResult Forward(std::string_view name = "clip.mp4", std::uint32_t offset = 0) {
        const std::string request = "GET " + Url(name) + " HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n";
        return agent.AddTask(request, Url(name), key, offset);
    }

    // Answers the next request to the link server with an element that echoes its check key.
    void AnswerLinkRequest(const std::string& attributesAndRest) {
        linkServer.Reply("200 OK",
                         "<Acc md5=\"" + CheckKeyOf(linkServer.NextRequest()) + "\" " + attributesAndRest);
        EXPECT_TRUE(linkServer.ClientHangsUp());
    }
    static std::string CheckKeyOf(const std::string& request) {
        return request.substr(request.find("md5=\"") + 5, 40);
    }

    ManualClock clock;
    const RequestKey key = HashOf(1);
    WebStandIn origin;
    WebStandIn linkServer{8081};
    CHttpAgent agent{Resolve,
                     [](const SpeedSample& sample) { current_->AddBytes(sample.hash, -sample.bytes); }};

private:
    static inline CHttpAgent* current_ = nullptr;
};

}  // namespace vantrel::test
