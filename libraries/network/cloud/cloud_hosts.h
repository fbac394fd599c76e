// The fixed host names of the cloud services the engine talks to.
#pragma once

#define CLOUD_STORAGE_API_HOST "api.dropbox.com"
#define CLOUD_STORAGE_CONTENT_HOST "api-content.dropbox.com"
#define ONLINE_DOCUMENTS_HOST "docs.google.com"
