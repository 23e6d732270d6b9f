#pragma once
// Creation routine of the main screen CMP08100: creates it while boStCriado is false, otherwise
// brings the open screen forward in its normal window state. Failures go to the caller.
void CriaFornCmpExtra();
