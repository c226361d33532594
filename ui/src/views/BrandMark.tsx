import appIcon from '../../../packaging/icons/quillbay.svg';

/** The application's icon: the same picture the desktop shows for Quillbay. */
export function BrandMark({ size }: { size: number }) {
  return <img class="brand-mark" src={appIcon} width={size} height={size} alt="" aria-hidden="true" />;
}
