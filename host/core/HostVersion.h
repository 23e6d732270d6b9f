#pragma once
// Version string of liberphost.
const char *ErpHostVersion();
