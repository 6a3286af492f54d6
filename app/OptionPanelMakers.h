#pragma once
// The makers of the score and transposition panels: the score information
// and score transpose panels in the main view's panel table, the staff
// transforms and chord transpose panels in the score header's.

void RegisterOptionPanels();
