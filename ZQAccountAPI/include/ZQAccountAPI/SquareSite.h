#pragma once
// Pieces of the account object's square-site and video-square requests that read outside
// input: the site links in a login reply, the session cookie of the video-square sign-in,
// and the check that a photo to upload lies inside the application's media folders.
#include <string>
#include <vector>

namespace ZQAccountAPI {

enum {
    SITE_LINK_COUNT = 4,      // forum, mobile site, square site, main site
    SITE_LINK_SLOT = 512,     // one NUL-terminated link per slot
    SITE_LINK_BUFFER = 3072,  // four slots, then 1024 bytes left zero
};

// The four site addresses looked for in a login reply (settings "Site.Forum", "Site.Mobile",
// "Site.Square", "Site.Main").
std::vector<std::string> SiteLinkPrefixes();

// Zeroes out (SITE_LINK_BUFFER bytes); un-escapes "\/" and "\"" in the reply; for each
// prefix, copies its first occurrence up to the next double quote (at most 511 bytes) into
// its slot. An empty prefix matches nothing. Returns the number of links found.
int ExtractSiteLinks(const char* reply, const std::vector<std::string>& prefixes, unsigned char* out);

// Enters a cookie text "name=value;name=value" into the shared cookie store for url (its
// host as domain, its path or "/" as path). Pieces without "=" or with an empty name are
// skipped; a value keeps every "=" after the first. Returns the number of cookies entered.
int EnterCookies(const char* cookie, const char* url);

// Folders that photo uploads may read from (setting "Upload.MediaFolders", separated by ";").
std::vector<std::string> MediaFolders();
// The resolved path (links and ".." followed) when path names a regular file inside one of
// the folders, else "". Callers read the resolved path, so a link swapped in after the check
// cannot lead outside.
std::string FileInsideFolders(const char* path, const std::vector<std::string>& folders);

}  // namespace ZQAccountAPI
