#pragma once
// Every executor and the App, for the files that still include them all at
// once. A file includes the parts it uses instead: executor/<group>.hpp for
// a command group's executors, executor/conventions.hpp for what they share.
#include "app/app.hpp"
#include "config/config.hpp"
#include "executor/account_resources.hpp"
#include "executor/ci.hpp"
#include "executor/config.hpp"
#include "executor/conventions.hpp"
#include "executor/issue.hpp"
#include "executor/label.hpp"
#include "executor/mirror.hpp"
#include "executor/perform.hpp"
#include "executor/pr.hpp"
#include "executor/repo.hpp"
