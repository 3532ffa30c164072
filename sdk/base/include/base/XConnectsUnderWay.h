#pragma once

// How many connects started by SKT_ConnectAsyn have not yet posted their result. A test that
// moves a virtual clock waits for none to be under way: a connect runs on a thread in real time.
namespace XBASIC {

int ConnectsUnderWay();

} // namespace XBASIC
