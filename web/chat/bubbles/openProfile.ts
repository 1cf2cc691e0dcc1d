/** What a click on a person asks for: their profile card, anchored at the clicked element. */
export interface OpenProfileRequest {
  userId: string;
  anchorEl: HTMLElement;
  preferredPlacement: 'left' | 'right';
}
