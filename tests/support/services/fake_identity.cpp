/*
 * Plays the identity service in memory: a GET opens a flow of one kind, and a POST naming that
 * flow's id submits a form to it. The routing picks a handler by kind, and a refused form comes
 * back as the flow rendered again with messages, or as a plain error object. A successful login or
 * registration drops its flow and hands out a session token, while a verification flow stays and
 * moves through its states. Accounts, open flows, sent codes and tokens live in lists on the
 * object, and two optional callbacks pass on tokens and codes as they are made.
 */
#include "support/services/fake_identity.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

namespace qv::test {

namespace {

std::string str(const QString &s)
{
    return s.toStdString();
}

// A body that is no object, a missing key and a value that is no string all give an empty string,
// so the handlers need only one emptiness test and a malformed form ends as a 400 answer. The
// order of the tests matters: the key is read only once the body is known to be an object that has
// it.
QString textOf(const FakeJson &body, const char *key)
{
    return body.is_object() && body.contains(key) && body[key].is_string()
        ? QString::fromStdString(body[key].get<std::string>())
        : QString();
}

FakeJson message(int id, const char *text, const char *type)
{
    return FakeJson{{"id", id}, {"text", text}, {"type", type}};
}

// Builds one form field. Every type but "submit" is marked required; the type is wrapped in
// std::string because comparing two char pointers would compare addresses, not text. Without a
// value the attribute is an empty string, not null.
FakeJson node(const char *group, const char *name, const char *type, int labelId, const char *label,
              const QString &value = {}, const FakeJson &messages = FakeJson::array())
{
    FakeJson attributes{{"name", name},
                        {"type", type},
                        {"required", std::string(type) != "submit"},
                        {"disabled", false},
                        {"node_type", "input"}};
    attributes["value"] = str(value);
    return FakeJson{{"type", "input"},
                    {"group", group},
                    {"attributes", attributes},
                    {"messages", messages},
                    {"meta", {{"label", {{"id", labelId}, {"text", label}, {"type", "info"}}}}}};
}

FakeJson errorObject(int code, const char *status, const char *text)
{
    // The code is repeated inside the body, so callers pass the same number here and to json().
    return FakeJson{{"error", {{"code", code}, {"status", status}, {"reason", text}, {"message", text}}}};
}

// UTC time with milliseconds; a positive offset gives a moment ahead, so now(3600) is one hour
// from now.
QString now(qint64 offsetSeconds = 0)
{
    return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds).toString(Qt::ISODateWithMs);
}

// Used for an unknown identifier and for a wrong password alike, so the answer does not tell which
// of the two failed.
const char *kCredentialsInvalid = "The provided credentials are invalid, check for spelling mistakes in your password "
                                  "or username, email address, or phone number.";
const char *kCodeSent = "An email containing a verification code has been sent to the email address you provided. "
                        "If you have not received an email, check the spelling of the address and make sure to use "
                        "the address you registered with.";

} // namespace

// Checks neither for a duplicate address nor against kMaxAccounts; registration() does both before
// it calls this, and a test that fills the list directly has to mind them itself. Appending can
// move the list's storage, so a pointer from account() must not be kept across this call.
void FakeIdentity::addAccount(const QString &email, const QString &password, bool verified)
{
    accounts.append(Account{QUuid::createUuid().toString(QUuid::WithoutBraces), email, password, verified});
}

// Ignores case, so an address typed in capitals still finds its account. With duplicates the first
// one added wins. The pointer leads into the accounts list and holds only until that list changes;
// null means no such account.
const FakeIdentity::Account *FakeIdentity::account(const QString &email) const
{
    for (const Account &a : accounts)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Keeps at most the first 80 characters; a shorter path comes back whole.
QString FakeIdentity::routeOf(const QString &encodedPath) const
{
    return encodedPath.left(80); // the flow id travels in the query, which is never printed
}

// Makes room by dropping the oldest flow once kMaxFlows are open: opening flow 1001 removes the
// first, and a later POST to that one gets a 404. The returned reference leads into m_flows, so it
// must not be used after another flow is added or removed.
FakeIdentity::Flow &FakeIdentity::newFlow(const QString &kind, const QString &state)
{
    if (m_flows.size() >= kMaxFlows)
        m_flows.removeFirst();
    m_flows.append(Flow{QUuid::createUuid().toString(QUuid::WithoutBraces), kind, state, {}, {}});
    return m_flows.last();
}

// Renders the flow as the client sees it, with the fields its kind and state call for. `missing`
// names the one field that gets a "Property ... is missing" message attached to its own node,
// while `messages` are for the form as a whole. An empty `missing` matches no field. The flow's
// code is never put into the answer.
FakeJson FakeIdentity::flowJson(const Flow &flow, const FakeJson &messages, const QString &missing) const
{
    const auto missingMessages = [&missing](const char *name) {
        FakeJson list = FakeJson::array();
        if (missing == QLatin1String(name))
            list.push_back(FakeJson{{"id", 4000002},
                                    {"text", "Property " + std::string(name) + " is missing."},
                                    {"type", "error"},
                                    {"context", {{"property", name}}}});
        return list;
    };
    FakeJson nodes = FakeJson::array();
    if (flow.kind == u"login") {
        nodes.push_back(node("default", "identifier", "text", 1070004, "ID", {}, missingMessages("identifier")));
        nodes.push_back(node("password", "password", "password", 1070001, "Password", {}, missingMessages("password")));
        nodes.push_back(node("password", "method", "submit", 1010001, "Sign in", QStringLiteral("password")));
    } else if (flow.kind == u"registration") {
        nodes.push_back(
            node("password", "traits.email", "email", 1070002, "E-Mail", {}, missingMessages("traits.email")));
        nodes.push_back(node("password", "password", "password", 1070001, "Password", {}, missingMessages("password")));
        nodes.push_back(node("password", "method", "submit", 1040001, "Sign up", QStringLiteral("password")));
    } else {
        nodes.push_back(node("code", "email", "email", 1070007, "Email", flow.email, missingMessages("email")));
        // The code field appears only while a code is awaited: not before an address was
        // submitted, and no longer once the challenge is passed.
        if (flow.state == u"sent_email")
            nodes.push_back(node("code", "code", "text", 1070012, "Verification code"));
        nodes.push_back(node("code", "method", "submit", 1070005, "Submit", QStringLiteral("code")));
    }
    FakeJson ui{{"action", str(url() + QStringLiteral("/self-service/%1?flow=%2").arg(flow.kind, flow.id))},
                {"method", "POST"},
                {"nodes", nodes}};
    // "messages" is left out altogether when there are none, so a fresh flow has no such key.
    if (!messages.empty())
        ui["messages"] = messages;
    FakeJson j{{"id", str(flow.id)},
               {"type", "api"},
               {"expires_at", str(now(3600))},
               {"issued_at", str(now())},
               {"request_url", str(url() + QStringLiteral("/self-service/%1/api").arg(flow.kind))},
               {"ui", ui}};
    // Login and registration flows are opened with an empty state and so carry no "state" key.
    if (!flow.state.isEmpty())
        j["state"] = str(flow.state);
    return j;
}

// The verifiable address gets the account's id with "-v" added as its own id, so it stays the same
// from one answer to the next. Its "status" follows from `verified`, so the two cannot disagree.
FakeJson FakeIdentity::identityJson(const Account &a) const
{
    return FakeJson{{"id", str(a.id)},
                    {"schema_id", "default"},
                    {"state", "active"},
                    {"traits", {{"email", str(a.email)}}},
                    {"verifiable_addresses",
                     FakeJson::array({{{"id", str(a.id + QStringLiteral("-v"))},
                                       {"value", str(a.email)},
                                       {"verified", a.verified},
                                       {"via", "email"},
                                       {"status", a.verified ? "completed" : "pending"}}})},
                    {"recovery_addresses", FakeJson::array({{{"value", str(a.email)}, {"via", "email"}}})}};
}

// Each call makes a new session id, so two renderings for one account are two different sessions.
// The expiry is 86400 seconds, one day, after the call.
FakeJson FakeIdentity::sessionJson(const Account &a) const
{
    return FakeJson{{"id", str(QUuid::createUuid().toString(QUuid::WithoutBraces))},
                    {"active", true},
                    {"expires_at", str(now(86400))},
                    {"authenticated_at", str(now())},
                    {"issued_at", str(now())},
                    {"identity", identityJson(a)}};
}

// The token is a fixed prefix of 7 characters and 32 random ones, 39 in all. The callback runs
// before the token is returned, so whoever must accept it already knows it when the client
// receives the answer.
QString FakeIdentity::issueToken(const QString &email)
{
    QString token = QStringLiteral("ory_st_");
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // sizeof counts the terminating zero of the alphabet, hence the minus one: 62 characters,
    // indexes 0 to 61.
    for (int i = 0; i < 32; ++i)
        token += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    issuedTokens.append(token);
    if (onSessionIssued)
        onSessionIssued(token, email);
    return token;
}

// Puts the flow into "sent_email" with a new code, replacing any earlier one, so only the latest
// code of a flow can pass.
void FakeIdentity::sendCode(Flow &flow, const QString &email)
{
    flow.email = email;
    flow.state = QStringLiteral("sent_email");
    // The upper bound is exclusive, so the code runs from 100000 to 999999 and has six digits with
    // no leading zero.
    flow.code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    // The service sends no code to an address it does not know, but answers the same.
    if (!account(email))
        return;
    outbox.append(SentCode{email, flow.code, flow.id});
    if (onCodeSent)
        onCodeSent(outbox.last());
}

// Checks the method first, then the identifier, then the credentials; an empty password is
// reported as invalid credentials, not as a missing field. A refused form leaves the flow open for
// another try. Whether the address was verified plays no part.
FakeHttpService::Answer FakeIdentity::login(Flow &flow, const FakeJson &body)
{
    const QString identifier = textOf(body, "identifier");
    const QString password = textOf(body, "password");
    if (textOf(body, "method") != u"password")
        return json(400,
                    flowJson(flow,
                             FakeJson::array({message(4010002,
                                                      "Could not find a strategy to log you in "
                                                      "with. Did you fill out the form correctly?",
                                                      "error")})));
    if (identifier.isEmpty())
        return json(400, flowJson(flow, FakeJson::array(), QStringLiteral("identifier")));
    const Account *a = account(identifier);
    if (!a || a->password != password)
        return json(400, flowJson(flow, FakeJson::array({message(4000006, kCredentialsInvalid, "error")})));
    // The id is copied because `flow` is itself an element of the list being edited. After the
    // removal the reference is dead, and a second POST with the same id gets a 404.
    const QString used = flow.id;
    m_flows.removeIf([&used](const Flow &f) { return f.id == used; });
    // The token is issued for the address as stored in the account, not as typed, so a difference
    // in case does not reach the callback.
    return json(200, FakeJson{{"session_token", str(issueToken(a->email))}, {"session", sessionJson(*a)}});
}

// Checks run in the order method, address, password length, duplicate, room for one more account,
// and the first that fails decides the answer. Success creates an unverified account, opens a
// verification flow with its code already sent, and signs the user in at once.
FakeHttpService::Answer FakeIdentity::registration(Flow &flow, const FakeJson &body)
{
    const QString email = body.is_object() && body.contains("traits") ? textOf(body["traits"], "email") : QString();
    const QString password = textOf(body, "password");
    if (textOf(body, "method") != u"password")
        return json(400,
                    flowJson(flow,
                             FakeJson::array({message(4010002,
                                                      "Could not find a strategy to sign you up "
                                                      "with. Did you fill out the form correctly?",
                                                      "error")})));
    if (email.isEmpty())
        return json(400, flowJson(flow, FakeJson::array(), QStringLiteral("traits.email")));
    // Counts UTF-16 units: 7 are refused, 8 are enough.
    if (password.size() < 8)
        return json(400,
                    flowJson(flow,
                             FakeJson::array({message(4000005,
                                                      "The password can not be used because password "
                                                      "length must be at least 8 characters.",
                                                      "error")})));
    if (account(email))
        return json(400,
                    flowJson(flow,
                             FakeJson::array({message(4000007,
                                                      "An account with the same identifier (email, "
                                                      "phone, username, ...) exists already.",
                                                      "error")})));
    // The one refusal here that answers with an error object, as the form itself has nothing to
    // correct.
    if (accounts.size() >= kMaxAccounts)
        return json(400, errorObject(400, "Bad Request", "Too many accounts"));
    addAccount(email, password, false);
    // A copy, so the answer below does not depend on the list staying unchanged while the
    // callbacks run. From here on the name hides the account() lookup.
    const Account account = accounts.last();
    const QString used = flow.id;
    m_flows.removeIf([&used](const Flow &f) { return f.id == used; });
    // Opened only after the used flow is gone, as `flow` must not be touched once the list has
    // changed. This reference in turn stays good because no other flow is added before the answer
    // is built.
    Flow &verification = newFlow(QStringLiteral("verification"), QStringLiteral("choose_method"));
    sendCode(verification, email);
    const QString token = issueToken(email);
    FakeJson continueWith = FakeJson::array();
    continueWith.push_back(FakeJson{{"action", "set_ory_session_token"}, {"ory_session_token", str(token)}});
    continueWith.push_back(FakeJson{{"action", "show_verification_ui"},
                                    {"flow",
                                     {{"id", str(verification.id)},
                                      {"verifiable_address", str(email)},
                                      {"url", str(url() + QStringLiteral("/verification?flow=") + verification.id)}}}});
    return json(200,
                FakeJson{{"identity", identityJson(account)},
                         {"session_token", str(token)},
                         {"session", sessionJson(account)},
                         {"continue_with", continueWith}});
}

// One POST serves two steps: with a "code" it is a check, otherwise it asks for a code to be sent
// to "email". A form with both counts as a check and its address is ignored.
FakeHttpService::Answer FakeIdentity::verification(Flow &flow, const FakeJson &body)
{
    if (textOf(body, "method") != u"code")
        return json(400,
                    flowJson(flow,
                             FakeJson::array({message(4010002,
                                                      "Could not find a strategy to verify your "
                                                      "account with. Did you fill out the form "
                                                      "correctly?",
                                                      "error")})));
    const QString code = textOf(body, "code");
    if (!code.isEmpty()) {
        // The state is tested as well as the code, so a code works once: after success the state
        // is "passed_challenge" and the same code is refused.
        if (flow.state == u"sent_email" && code == flow.code) {
            flow.state = QStringLiteral("passed_challenge");
            // Goes through all accounts because addAccount() accepts duplicates of an address.
            for (Account &a : accounts)
                if (a.email.compare(flow.email, Qt::CaseInsensitive) == 0)
                    a.verified = true;
            return json(200,
                        flowJson(flow,
                                 FakeJson::array(
                                     {message(1080002, "You successfully verified your email address.", "success")})));
        }
        // A wrong code is answered with status 200, so a client has to read the message or the
        // state to notice it. The flow stays in "sent_email" if it was there, and the right code
        // still works.
        return json(200,
                    flowJson(flow,
                             FakeJson::array({message(4070006,
                                                      "The verification code is invalid or has already "
                                                      "been used. Please try again.",
                                                      "error")})));
    }
    const QString email = textOf(body, "email");
    if (email.isEmpty())
        return json(400, flowJson(flow, FakeJson::array(), QStringLiteral("email")));
    // Asking again is allowed in any state, also after success, and brings the flow back to
    // "sent_email".
    sendCode(flow, email);
    return json(200, flowJson(flow, FakeJson::array({message(1080003, kCodeSent, "info")})));
}

// Accepts two shapes: GET /self-service/login/api opens a flow, and POST
// /self-service/login?flow=ID submits to it; the other kinds work alike. Anything else is a 404.
FakeHttpService::Answer FakeIdentity::answer(const LoggedRequest &request)
{
    static const QStringList kinds{QStringLiteral("login"), QStringLiteral("registration"),
                                   QStringLiteral("verification")};
    const QStringList s = segments(request.path);
    // The length is tested first because s[0] and s[1] are read next.
    if (s.size() < 2 || s[0] != u"self-service" || !kinds.contains(s[1]))
        return json(404, errorObject(404, "Not Found", "The requested resource could not be found"));
    const QString kind = s[1];
    if (s.size() == 3 && s[2] == u"api" && request.method == "GET") {
        const Flow &flow = newFlow(kind, kind == u"verification" ? QStringLiteral("choose_method") : QString());
        return json(200, flowJson(flow));
    }
    if (s.size() != 2 || request.method != "POST")
        return json(404, errorObject(404, "Not Found", "The requested resource could not be found"));
    const QString id = request.queryValue(QStringLiteral("flow"));
    Flow *flow = nullptr;
    // The kind must match too, so a login flow's id posted to the verification route is not found.
    for (Flow &f : m_flows)
        if (f.id == id && f.kind == kind)
            flow = &f;
    if (!flow)
        return json(404, errorObject(404, "Not Found", "The requested resource could not be found"));
    // The handlers treat a body that is not an object as an empty form.
    const FakeJson body = request.json();
    if (kind == u"login")
        return login(*flow, body);
    if (kind == u"registration")
        return registration(*flow, body);
    return verification(*flow, body);
}

} // namespace qv::test
