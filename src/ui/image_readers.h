#pragma once
// The picture formats the windows read (logos of the status screen and the live-results
// board): besides the toolkit's built-in bitmap reader, PNG. Once, after wx has started.

void installImageReaders();
