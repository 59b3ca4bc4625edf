// A reply list: the shell's reply variable (NULL or the head of a Tools record list of
// ENGINE_MESSAGE records). Writers take its address; a null address means "no replies".
#pragma once

namespace engine {

using Replies = void*;

} // namespace engine
