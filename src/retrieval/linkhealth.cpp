/*
 * Turns the outcome of a fetch into the short reason for calling a link dead, from the status when
 * an answer came and from the kind of failure when none did. The failure version of deadReason
 * names a reason even for failures that speaksOfTheSite rules out, so that question has to be
 * asked separately.
 */
#include "retrieval/linkhealth.h"

using namespace Qt::Literals::StringLiterals;

QString LinkHealth::deadReason(const HttpResponse &response)
{
    switch (response.status) {
    case 404:
        return u"Not found (404)"_s;
    case 410:
        return u"Gone (410)"_s;
    // A 403 or a 500 therefore gives an empty reason, just as a 200 does.
    default:
        return {};
    }
}

bool LinkHealth::speaksOfTheSite(HttpRequest::Failure failure)
{
    return failure != HttpRequest::Failure::Proxy && failure != HttpRequest::Failure::Local
        && failure != HttpRequest::Failure::Bound;
}

QString LinkHealth::deadReason(HttpRequest::Failure failure, const QString &detail)
{
    switch (failure) {
    case HttpRequest::Failure::BadAddress:
        return u"Not a web address"_s;
    case HttpRequest::Failure::HostNotFound:
        return u"Host not found"_s;
    case HttpRequest::Failure::Refused:
        return u"Connection refused"_s;
    case HttpRequest::Failure::TimedOut:
        return u"Timed out"_s;
    case HttpRequest::Failure::Tls:
        return u"Certificate or TLS failure"_s;
    case HttpRequest::Failure::Redirects:
        return u"Too many redirects"_s;
    case HttpRequest::Failure::None:
    case HttpRequest::Failure::Proxy:
    case HttpRequest::Failure::Local:
    case HttpRequest::Failure::Bound:
    case HttpRequest::Failure::Other:
        break;
    }
    // Failures without a wording of their own end up here, and the reason is then only as good as
    // the detail passed in.
    return detail;
}
