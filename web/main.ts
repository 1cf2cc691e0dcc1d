import { bootFrontEnd, installPageWideSettings } from './shell/boot/bootFrontEnd';

installPageWideSettings();
void bootFrontEnd();
