#pragma once
// The screens start-up shows: the device list (devices area) and the login screen (account
// area).
#include "account/UserLoginViewController.h"
#include "list/DeviceListViewController.h"
