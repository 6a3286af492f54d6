#pragma once
// A transport whose transfers the test ends: every request is kept, and the
// test answers the one under way with a status and body, or fails it.
// Uploads and form posts are kept the same way. Each
// transport made while the guard lives is one the test can reach.
//
//   ScriptedTransports transports;       // installed as the process's maker
//   ... code under test starts a transfer ...
//   transports.Answer(200, "262231");    // or transports.Fail();

#include "platform/net/HttpTransport.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class ScriptedTransports {
public:
    class Transport final : public Platform::HttpTransport {
    public:
        explicit Transport(ScriptedTransports& owner) : m_owner(owner) {}
        bool Get(const Platform::HttpRequest& request, Completion done) override
        {
            if (m_done || !Platform::IsUploadAddress(request.url))
                return false;
            m_owner.requests.push_back(request);
            m_done = std::move(done);
            return true;
        }
        bool PostFile(const Platform::HttpFileUpload& upload, Completion done) override
        {
            if (m_done || !Platform::IsUploadAddress(upload.url))
                return false;
            m_owner.uploads.push_back(upload);
            m_done = std::move(done);
            return true;
        }
        bool PostForm(const Platform::HttpFormPost& form, Completion done) override
        {
            if (m_done || !Platform::IsUploadAddress(form.url))
                return false;
            m_owner.forms.push_back(form);
            m_done = std::move(done);
            return true;
        }
        void Cancel() override
        {
            if (m_done)
                ++m_owner.cancelled;
            m_done = nullptr;
        }
        bool Busy() const override { return static_cast<bool>(m_done); }
        // Ends the transfer under way; false when there is none.
        bool End(const Platform::HttpResponse& response)
        {
            if (!m_done)
                return false;
            Completion done = std::move(m_done);
            m_done = nullptr;
            done(response);
            return true;
        }
        ~Transport() override { std::erase(m_owner.live, this); }

    private:
        ScriptedTransports& m_owner;
        Completion m_done;
    };

    ScriptedTransports()
        : m_guard([this] {
              auto made = std::make_unique<Transport>(*this);
              live.push_back(made.get());
              return made;
          })
    {
    }
    // Transfers the test left under way are dropped: their completions may
    // hold the objects that hold the transports.
    ~ScriptedTransports()
    {
        for (Transport* transport : std::vector<Transport*>(live))
            transport->Cancel();
    }

    // Answers the transfers under way; false when none was.
    bool Answer(int status, const std::string& body)
    {
        Platform::HttpResponse response;
        response.answered = true;
        response.status = status;
        response.body.assign(body.begin(), body.end());
        return EndAll(response);
    }
    bool Fail() { return EndAll(Platform::HttpResponse{}); }
    bool Busy() const
    {
        for (const Transport* transport : live)
            if (transport->Busy())
                return true;
        return false;
    }

    std::vector<Platform::HttpRequest> requests;
    std::vector<Platform::HttpFileUpload> uploads;
    std::vector<Platform::HttpFormPost> forms;
    int cancelled = 0; // transfers stopped while under way
    std::vector<Transport*> live;

private:
    bool EndAll(const Platform::HttpResponse& response)
    {
        bool ended = false;
        for (Transport* transport : std::vector<Transport*>(live))
            ended = transport->End(response) || ended;
        return ended;
    }

    Platform::ScopedHttpTransportMaker m_guard;
};

} // namespace TestSupport
