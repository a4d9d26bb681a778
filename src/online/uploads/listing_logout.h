#pragma once
// A listing's "LOGOUT runsignup": the session of the listings' RunSignUp-family service ends
// at the service and its client is dropped, so the next online command signs in again.

// True when a signed-in session was ended; its answer is not read.
bool logoutListingSession();
