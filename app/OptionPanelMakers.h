#pragma once
// The makers of the score, staff and transposition panels: the score
// information and score transpose panels in the main view's panel table,
// the staff information, staff transposition, staff transforms and chord
// transpose panels in the score header's.

void RegisterOptionPanels();
