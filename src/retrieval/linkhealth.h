#pragma once

#include "web/httpclient.h"

#include <QString>

// What one fetch of a bookmark's page says about its link, as the short reason kept with a dead
// bookmark. A server that answers keeps the link alive, whatever the page holds, unless it says
// the page is not there (404) or gone for good (410).
namespace LinkHealth {

// Empty when the answer keeps the link alive.
QString deadReason(const HttpResponse &response);
// Whether a request that got no answer says anything of the link. A failure of the proxy, of this
// machine or of one of our own bounds does not: what was known of the link stays.
bool speaksOfTheSite(HttpRequest::Failure failure);
// Why a request that got no answer from the site leaves the link dead; detail is the request's own
// message, used when the failure has no shorter name.
QString deadReason(HttpRequest::Failure failure, const QString &detail);

} // namespace LinkHealth
