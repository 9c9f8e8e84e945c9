#include "platform/HttpClient.h"

#include "platform/AnswerLater.h"
#include "platform/AppLifetime.h"
#include "platform/NetLog.h"
#include "platform/NetworkWire.h"
#include "platform/TrustStore.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

HttpClient* g_httpOverride = nullptr;
// Ended with the app's other shared services while the application object is still whole: the
// network layer's own thread must still be able to let go of what it was doing.
AppOwned<HttpClient> g_httpDefault;

// Redirect chains longer than this are a loop or a misconfigured server.
constexpr int kMaxRedirects = 16;

// Methods whose request may go twice with the effect of once.
bool isIdempotent(const QByteArray& method)
{
    for (const char* m : {"GET", "HEAD", "OPTIONS", "PUT", "DELETE", "TRACE"}) {
        if (method == m)
            return true;
    }
    return false;
}

bool isHttpUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// callback, logging the answer as it is handed over: method, address, status or failure, and the
// time since the request was sent. Nothing of the headers or either body. callback as it is while
// the log is off.
HttpClient::Callback loggingAnswer(const HttpRequest& request, HttpClient::Callback callback)
{
    if (!lcNet().isDebugEnabled())
        return callback;
    QElapsedTimer sent;
    sent.start();
    return [method = request.effectiveMethod(), url = loggedUrl(request.url), sent,
            callback = std::move(callback)](const HttpResult& result) {
        if (result.ok()) {
            qCDebug(lcNet).noquote() << "http" << method << url << "answered" << result.value().status << "in"
                                     << sent.elapsed() << "ms";
        } else {
            qCDebug(lcNet).noquote() << "http" << method << url
                                     << "failed:" << NetError::toString(result.error().code) << "after"
                                     << sent.elapsed() << "ms";
        }
        if (callback)
            callback(result);
    };
}

// A request on the network: one reply per hop of a same-origin redirect chain.
class NetworkJob final : public HttpOperation
{
public:
    // session gives the client's connection pool, made on first use (nothing without the module).
    NetworkJob(std::function<HttpSession*()> session, const HttpRequest& request, QObject* context,
               HttpClient::Callback callback, QObject* parent)
        : HttpOperation(parent), m_sessionOf(std::move(session)), m_request(request), m_url(request.url),
          m_method(request.effectiveMethod()), m_body(request.body), m_context(context),
          m_callback(std::move(callback))
    {
        if (context) {
            // Nobody is left to answer: stop the transfer rather than finish it for nothing.
            connect(context, &QObject::destroyed, this, [this] { abandon(); });
        }
    }

    // Hands the answer over as it arrives instead of gathering the body.
    void setStream(HttpStreamHandlers handlers) { m_stream = std::move(handlers); }

    // The wire, if any, stops its transfer as it goes.
    ~NetworkJob() override = default;

    void start()
    {
        if (!isHttpUrl(m_url)) {
            finish(NetError::make(NetError::Code::badURL));
            return;
        }
        // Until the app's first frame, the network module is not loaded: the request waits.
        NetworkWire::whenReady(this, [this] {
            if (!m_finished)
                ready();
        });
    }

    void cancel() override
    {
        if (m_finished)
            return;
        m_cancelled = true;
        dropReply();
        finish(NetError::make(NetError::Code::cancelled));
    }

private:
    void ready()
    {
        if (!m_sessionOf()) {
            finish(NetworkWire::missing());
            return;
        }
        // The authorities the user named are still being read: a TLS request waits for them.
        if (m_url.scheme() == u"https" && !TrustStore::isSettled()) {
            TrustStore::whenSettled(this, [this] {
                if (!m_finished)
                    issue();
            });
            return;
        }
        issue();
    }

    void issue()
    {
        HttpWire::Request request;
        request.url = m_url;
        request.method = m_method;
        request.body = m_body;
        request.timeout = m_request.timeout;
        // A sealed request keeps nothing of the relay host between requests.
        request.keepNothing = m_request.e2e;
        HttpHeaders headers = m_request.effectiveHeaders();
        if (!m_body.isEmpty() && !headers.contains("Content-Type")) {
            // The network layer would pick this same type, but complain about it on every call.
            headers.set("Content-Type", "application/x-www-form-urlencoded");
        }
        request.headers = headers.fields();

        m_received.clear();
        m_truncated = false;
        m_hopIsRedirect = false;
        HttpWire::Events events;
        if (m_stream)
            events.head = [this] { headArrived(); };
        events.readyRead = [this] { readSome(); };
        events.finished = [this] { replyFinished(); };
        // The client keeps its pool once made: ready() found it there.
        m_reply = m_sessionOf()->send(request, this, std::move(events));
    }

    // The status line and header fields of a streamed answer: handed over once, unless this hop
    // is a redirect that will be followed.
    void headArrived()
    {
        if (!m_reply || m_headSent || m_hopIsRedirect)
            return;
        const std::optional<int> status = m_reply->status();
        if (!status)
            return;
        if (willFollow(*m_reply, *status) || mayRetry(*status)) {
            m_hopIsRedirect = true;
            return;
        }
        m_headSent = true;
        HttpResponse head;
        head.status = *status;
        for (const auto& [name, value] : m_reply->headers())
            head.headers.add(name, value);
        head.url = m_url;
        if (m_context && m_stream->head)
            m_stream->head(head);
    }

    // Passes what arrived of a streamed body on at once; a redirect's own body is dropped.
    void streamSome()
    {
        headArrived();
        if (!m_reply)
            return;
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty() || m_hopIsRedirect || !m_headSent)
            return;
        // The handler may cancel the call, or its context may go, while it runs.
        if (m_context && m_stream->chunk && !m_finished)
            m_stream->chunk(chunk);
    }

    void readSome()
    {
        if (m_stream) {
            streamSome();
            return;
        }
        if (!m_reply || m_truncated)
            return;
        QByteArray chunk = m_reply->readAll();
        if (m_request.maxBodyBytes) {
            const qint64 room = std::max<qint64>(0, *m_request.maxBodyBytes - m_received.size());
            if (chunk.size() > room) {
                m_received.append(chunk.left(room));
                m_truncated = true;
                // Stop the download here; replyFinished() turns what we have into the answer.
                m_reply->abort();
                return;
            }
        }
        m_received.append(chunk);
    }

    void replyFinished()
    {
        HttpWire* reply = m_reply.get();
        if (!reply || m_finished)
            return;
        if (m_stream) {
            // What is left is handed over while the reply can still be read.
            streamSome();
            if (m_finished || m_reply.get() != reply)
                return;
        }
        // Kept until the next hop ends or the job goes, not dropped here: this may run inside the
        // wire's own abort().
        m_ended = std::move(m_reply);
        readSome();

        const std::optional<int> status = reply->status();
        const HttpWire::Ending ending = reply->ending();
        // A status line arrived: whatever the status, the server answered (the network layer's
        // content and server error codes only restate 4xx and 5xx). A transport failure after
        // the status line still loses the body, so that stays an error.
        const bool answered = status && (m_truncated || !ending.transportFailed);
        if (!answered) {
            WireFailure failure = ending.failure;
            // Only cancel() cancels; the network layer also reports its own transfer time-out as
            // a cancellation.
            if (failure.code == NetError::Code::cancelled && !m_cancelled)
                failure.code = NetError::Code::timedOut;
            if (failure.code == NetError::Code::networkConnectionLost && retry())
                return;
            finish(failure.toError(false));
            return;
        }

        HttpResponse response;
        response.status = *status;
        for (const auto& [name, value] : reply->headers())
            response.headers.add(name, value);
        response.body = std::move(m_received);
        response.url = m_url;
        response.truncated = m_truncated;

        if (!m_truncated && followRedirect(*reply, response.status))
            return;
        if (!m_truncated && mayRetry(response.status) && retry())
            return;
        if (m_stream && !m_headSent) {
            // An answer without a body may end before its head was handed over.
            m_headSent = true;
            if (m_context && m_stream->head)
                m_stream->head(response);
            if (m_finished)
                return;
        }
        finish(std::move(response));
    }

    // The next address when the answer is a redirect we follow, or nothing.
    std::optional<QUrl> redirectTarget(const HttpWire& reply, int status) const
    {
        if (!m_request.followRedirects)
            return std::nullopt;
        if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
            return std::nullopt;
        const std::optional<QUrl> target = reply.redirectTarget();
        if (!target)
            return std::nullopt;
        const QUrl next = m_url.resolved(*target);
        // Elsewhere is not followed: the caller gets the redirect itself, and the token stays here.
        if (!isHttpUrl(next) || !HttpClient::sameOrigin(m_url, next))
            return std::nullopt;
        return next;
    }

    // A 408 says the server stopped waiting for a request on that connection: one kept open from
    // an earlier request, which the server had already given up on when this one came. The
    // request never reached it.
    bool mayRetry(int status) const { return status == 408 && canRetry(); }

    // Once, only for a method that may safely go twice, and only while nothing of the answer has
    // been handed over.
    bool canRetry() const { return !m_retried && !m_cancelled && !m_headSent && isIdempotent(m_method); }

    // Sends the same hop again after its connection failed or was found stale. The failed
    // connection is closed by then, so the network layer carries it on another one.
    bool retry()
    {
        if (!canRetry())
            return false;
        m_retried = true;
        issue();
        return true;
    }

    bool willFollow(const HttpWire& reply, int status) const
    {
        return redirectTarget(reply, status).has_value();
    }

    // Starts the next hop when the answer is a redirect we follow.
    bool followRedirect(const HttpWire& reply, int status)
    {
        const std::optional<QUrl> target = redirectTarget(reply, status);
        if (!target)
            return false;
        const QUrl next = *target;
        if (++m_redirects > kMaxRedirects) {
            finish(NetError::make(NetError::Code::unknown,
                                  QStringLiteral("The server redirected too many times.")));
            return true;
        }
        if (status == 303 || ((status == 301 || status == 302) && m_method == "POST")) {
            if (m_method != "HEAD")
                m_method = "GET";
            m_body.clear();
        }
        m_url = next;
        issue();
        return true;
    }

    void finish(HttpResult result)
    {
        if (m_finished)
            return;
        m_finished = true;
        // Always later, never inside send() or cancel(): callers may still be setting up.
        answerLater(this, [this, result = std::move(result)] {
            if (m_context && m_callback)
                m_callback(result);
            deleteLater();
        });
    }

    void abandon()
    {
        m_finished = true;
        m_callback = nullptr;
        dropReply();
        deleteLater();
    }

    void dropReply()
    {
        // The wire stops its transfer and reports nothing more as it goes.
        m_reply.reset();
    }

    std::function<HttpSession*()> m_sessionOf;
    HttpRequest m_request;
    QUrl m_url;
    QByteArray m_method;
    QByteArray m_body;
    QPointer<QObject> m_context;
    HttpClient::Callback m_callback;
    std::unique_ptr<HttpWire> m_reply;
    // The hop that ended last.
    std::unique_ptr<HttpWire> m_ended;
    QByteArray m_received;
    std::optional<HttpStreamHandlers> m_stream;
    bool m_headSent = false;
    bool m_hopIsRedirect = false;
    int m_redirects = 0;
    bool m_retried = false;
    bool m_truncated = false;
    bool m_cancelled = false;
    bool m_finished = false;
};

// An answer that is already known (an address that cannot be sent to, a failure found before
// sending), delivered like any other.
class ReadyJob final : public HttpOperation
{
public:
    ReadyJob(HttpResult result, QObject* context, HttpClient::Callback callback, QObject* parent)
        : HttpOperation(parent), m_result(std::move(result)), m_context(context),
          m_callback(std::move(callback))
    {
        answerLater(this, [this] { deliver(); });
    }

    void cancel() override
    {
        if (!m_delivered)
            m_result = NetError::make(NetError::Code::cancelled);
    }

private:
    void deliver()
    {
        m_delivered = true;
        if (m_context && m_callback)
            m_callback(m_result);
        deleteLater();
    }

    HttpResult m_result;
    QPointer<QObject> m_context;
    HttpClient::Callback m_callback;
    bool m_delivered = false;
};

} // namespace

HttpHeaders::HttpHeaders(std::initializer_list<Field> fields) : m_fields(fields) {}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    remove(name);
    m_fields.append({name, value});
}

void HttpHeaders::add(const QByteArray& name, const QByteArray& value)
{
    m_fields.append({name, value});
}

void HttpHeaders::remove(const QByteArray& name)
{
    m_fields.removeIf([&](const Field& f) { return f.first.compare(name, Qt::CaseInsensitive) == 0; });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    return value(name).has_value();
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const
{
    for (const Field& f : m_fields) {
        if (f.first.compare(name, Qt::CaseInsensitive) == 0)
            return f.second;
    }
    return std::nullopt;
}

bool HttpHeaders::isWireSafe() const
{
    const auto safe = [](const QByteArray& bytes) {
        return !bytes.contains('\r') && !bytes.contains('\n') && !bytes.contains('\0');
    };
    return std::all_of(m_fields.cbegin(), m_fields.cend(),
                       [&safe](const Field& f) { return safe(f.first) && safe(f.second); });
}

HttpHeaders HttpRequest::effectiveHeaders() const
{
    HttpHeaders out = headers;
    if (!bearerToken.isEmpty())
        out.set("Authorization", "Bearer " + bearerToken.toUtf8());
    return out;
}

void HttpCall::cancel()
{
    if (m_operation)
        m_operation->cancel();
}

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    // Requests still in flight end here without a word to anyone: whoever asked may be going too.
    // Each aborts its reply while the network layer is still whole, so that the network thread
    // lets go of the transfer, and only then does the network layer go.
    const QList<HttpOperation*> inFlight = findChildren<HttpOperation*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(inFlight);
    m_session.reset();
}

HttpSession* HttpClient::session()
{
    if (!m_session) {
        if (NetworkWire* wire = NetworkWire::loaded())
            m_session = wire->makeHttpSession();
    }
    return m_session.get();
}

HttpClient& HttpClient::shared()
{
    if (g_httpOverride)
        return *g_httpOverride;
    return g_httpDefault.get([] { return new HttpClient; });
}

void HttpClient::setShared(HttpClient* client)
{
    g_httpOverride = client;
}

HttpCall HttpClient::send(const HttpRequest& request, QObject* context, Callback callback)
{
    // Every request passes here, the relay's sealed ones twice: as asked and as carried.
    callback = loggingAnswer(request, std::move(callback));
    // Checked before any interceptor: a sealed envelope carries the fields on to the home base.
    if (!request.effectiveHeaders().isWireSafe()) {
        return answerLater(NetError::make(NetError::Code::badURL,
                                          QStringLiteral("A header of the request holds a line break.")),
                           context, std::move(callback));
    }
    if (!request.e2e) {
        for (const auto& interceptor : m_interceptors) {
            if (interceptor->takesOver(request))
                return interceptor->send(*this, request, context, std::move(callback));
        }
    }
    auto* job = new NetworkJob([this] { return session(); }, request, context, std::move(callback), this);
    job->start();
    return HttpCall(job);
}

HttpCall HttpClient::stream(const HttpRequest& request, QObject* context, HttpStreamHandlers handlers,
                            Callback done)
{
    done = loggingAnswer(request, std::move(done));
    if (!request.e2e) {
        for (const auto& interceptor : m_interceptors) {
            if (!interceptor->takesOver(request))
                continue;
            // A carried request arrives whole: its answer is handed over as one chunk.
            QPointer<QObject> guard(context);
            return interceptor->send(
                *this, request, context,
                [guard, handlers = std::move(handlers), done = std::move(done)](const HttpResult& result) {
                    if (!result.ok()) {
                        done(result);
                        return;
                    }
                    HttpResponse head = result.value();
                    head.body.clear();
                    if (handlers.head)
                        handlers.head(head);
                    if (guard && handlers.chunk && !result.value().body.isEmpty())
                        handlers.chunk(result.value().body);
                    if (guard)
                        done(head);
                });
        }
    }
    HttpRequest streamed = request;
    streamed.maxBodyBytes.reset();
    auto* job = new NetworkJob([this] { return session(); }, streamed, context, std::move(done), this);
    job->setStream(std::move(handlers));
    job->start();
    return HttpCall(job);
}

HttpCall HttpClient::answerLater(const HttpResult& result, QObject* context, Callback callback)
{
    return HttpCall(new ReadyJob(result, context, std::move(callback), this));
}

void HttpClient::addInterceptor(std::shared_ptr<HttpInterceptor> interceptor)
{
    if (interceptor && !m_interceptors.contains(interceptor))
        m_interceptors.append(std::move(interceptor));
}

void HttpClient::removeInterceptor(const std::shared_ptr<HttpInterceptor>& interceptor)
{
    m_interceptors.removeAll(interceptor);
}

bool HttpClient::sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto defaultPort = [](const QUrl& u) { return u.scheme() == u"https" ? 443 : 80; };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(a)) == b.port(defaultPort(b));
}
