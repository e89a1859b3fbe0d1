#pragma once

namespace qv {

class ApiClient;

// Installs the real hooks of the services: the "Error" dialog, and the REST client's 401 rule's
// login page, pushed as a page (in its dialog frame when the client's layout is wide) that Escape
// and a close button always close, so that the waiting request repeats.
void installServiceUi(ApiClient &apiClient);

} // namespace qv
