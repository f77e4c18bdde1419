#pragma once

namespace yqbackend {
class BackendServer;

// The upload-token and feedback family: temporary upload credentials, the
// feedback catalogues and the feedback itself.
void AddUploadFeedbackRoutes(BackendServer &server);
} // namespace yqbackend
