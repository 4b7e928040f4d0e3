#pragma once
// GitHub project boards (a user's or organisation's projects) through the
// gh tool: the adapter's board service runs `gh project ...` through the
// project client (adapter/github/projects.hpp) with the adapter's host and
// token in gh's environment, and reads its JSON. The adapter makes the gh
// runner of each board operation (Adapter::newBoardCLI).
#include "adapter/github/projects.hpp"
