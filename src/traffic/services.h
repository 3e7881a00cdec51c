#pragma once
// What the other subsystems use of this one.
