/*
 * Builds the 550 x 400 help window and gives it its own help content, keeping the window's size
 * rather than the content's.
 */
#include "ui/NimboHelpWindowClass.h"

#include "ui/NimboHelpWindowContentComp.h"

NimboHelpWindowClass::NimboHelpWindowClass() : HelpWindowbaseClass (550, 400)
{
    auto content = std::make_unique<NimboHelpWindowContentComp>();
    setResizable (true, false);
    setContentOwned (content.release(), false);
    setName ("Firmware Update Help");
}
