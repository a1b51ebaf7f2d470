// The particle word scene's parts that tests look at on their own.
#pragma once

namespace quexal::senfout {

// Adds the particles of frame Loop to the pool, in the order their random
// numbers are drawn: the pens' sparks (even frames), the fountain (after
// frame 250), the jets (after 500), then the fireworks (after 750, every 35
// frames in turn).
void EmitParticles();

// Entries 0..Loop of each word into EcranBuffer, at X and X + 1.
void DrawWords();

}  // namespace quexal::senfout
